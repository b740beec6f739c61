#!/usr/bin/python3
"""`inbox` (the listing) over 10,000 mail files as `pop` stores them (sealed and signed by 50 senders,
with every thread field, about 1.8 KB each) with a warm page cache, against
`find DIR -type f -exec cat {} +` over the same files and against `mlist | mblaze-sort -d | mscan` over
the same messages as a maildir. A few of the messages first go through the loopback service and `pop`,
to show that the files written here are byte for byte what `pop` stores.

Run: /usr/bin/python3 bench/inbox.py [path/to/zuvek]
"""
import email.utils
import json
import os
import subprocess
import tempfile
from pathlib import Path

from bench_support import MailService, base_env, binary, medians_ms, ready_identity, verdict, write_identity
from watch_support import Sender, mail_file_bytes, new_sender, payload_for, queue

FILES = 10_000
SENDERS = 50
CHECKED = 3
RUNS = 15
START_MS = 1_767_000_000_000


def text_of(n: int) -> str:
    return (f"message {n}: " + "lorem ipsum dolor sit amet " * 40)[:900]


def message_id(n: int) -> str:
    return f"msg_{n:032x}"


def payload_of(n: int, senders: list[Sender], me: dict) -> dict:
    """A signed payload with every field a message can carry at once (a receipt excludes `next`)."""
    sender = senders[n % SENDERS]
    return payload_for(sender, me, text=text_of(n), subject=f"subject {n}", received_at_ms=START_MS + n * 1000 - 7,
                       cc_to=f"copy{n % 7}@mail.zuvek.example", message_id=message_id(n + 1),
                       in_reply_to=message_id(n), next="continue", broadcast=n % 2 == 0)


def check_as_pop_stores(zuvek: str, tmp: Path, service: MailService, senders: list[Sender], me: dict) -> None:
    """The first messages, queued sealed and fetched with `pop`: the files it stores must be the bytes
    that write_inbox writes for the same payload and server time."""
    home = tmp / "pop"
    home.mkdir()
    write_identity(home / ".zuvek" / "identity.json", me)
    expected = {}
    for n in range(CHECKED):
        queued = queue(service, me, payload_of(n, senders, me), senders[n % SENDERS].email)
        name = f"mail-{queued['received_at_ms']}-id{queued['msg_id']}.json"
        expected[name] = mail_file_bytes(payload_of(n, senders, me), queued["received_at_ms"])
    env = base_env(home, {"ZUVEK_SERVER": service.address})
    subprocess.run([zuvek, "pop"], cwd=home, env=env, check=True, capture_output=True)
    inbox = home / ".zuvek" / "inbox"
    stored = {p.name: p.read_bytes() for p in inbox.glob("mail-*.json")}
    assert stored == expected, "the bench's mail files differ from what pop stores"


def write_inbox(inbox: Path, senders: list[Sender], me: dict) -> int:
    inbox.mkdir(parents=True, mode=0o700)
    total = 0
    for n in range(FILES):
        t = START_MS + n * 1000
        data = mail_file_bytes(payload_of(n, senders, me), t)
        path = inbox / f"mail-{t}-id{n + 1}.json"
        path.write_bytes(data)
        os.chmod(path, 0o600)
        total += len(data)
    return total


def write_maildir(root: Path, senders: list[Sender], me: dict) -> None:
    for sub in ("cur", "new", "tmp"):
        (root / sub).mkdir(parents=True)
    for n in range(FILES):
        t = START_MS + n * 1000
        date = email.utils.formatdate(t / 1000, usegmt=True)
        (root / "cur" / f"{t // 1000}.{n}.bench:2,S").write_text(
            f"From: {senders[n % SENDERS].email}\nTo: {me['email']}\nSubject: subject {n}\n"
            f"Date: {date}\nMessage-Id: <{message_id(n + 1)}@bench>\n\n{text_of(n)}\n")


def main() -> None:
    zuvek = binary()
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        inbox, maildir, profile = tmp / ".zuvek" / "inbox", tmp / "maildir", tmp / "mblaze"
        with MailService(None) as service:
            me = ready_identity(service, "me")
            senders = [new_sender(service, f"sender{k}") for k in range(SENDERS)]
            check_as_pop_stores(zuvek, tmp, service, senders, me)
            write_identity(tmp / ".zuvek" / "identity.json", me)
        total = write_inbox(inbox, senders, me)
        write_maildir(maildir, senders, me)
        profile.mkdir()
        (profile / "seq").write_text("")
        env = base_env(tmp, {"MBLAZE": str(profile)})
        listed = subprocess.run([zuvek, "inbox"], cwd=tmp, env=env, capture_output=True, check=True)
        assert len(json.loads(listed.stdout)) == FILES
        ours, find, mblaze = medians_ms([[zuvek, "inbox"],
                                          ["find", str(inbox), "-type", "f", "-exec", "cat", "{}", "+"],
                                          ["sh", "-c", f"mlist '{maildir}' | mblaze-sort -d | mscan"]],
                                         RUNS, cwd=tmp, env=env)
    print(f"inbox over {FILES} files as pop stores them ({total / FILES:.0f} bytes on average): zuvek {ours:.1f} ms, "
          f"find -exec cat {find:.1f} ms, mlist|mblaze-sort -d|mscan {mblaze:.1f} ms (median of {RUNS})")
    print(verdict("zuvek inbox / find -exec cat", ours, find, 2.5))
    print(verdict("zuvek inbox / mblaze", ours, mblaze, 1.0))


if __name__ == "__main__":
    main()
