#!/usr/bin/python3
"""`inbox` (the listing) over 10,000 mail files of 1 KB with a warm page cache, against
`find DIR -type f -exec cat {} +` over the same files and against `mlist | mblaze-sort -d | mscan` over the
same messages as a maildir.

Run: /usr/bin/python3 bench/inbox.py [path/to/zuvek]
"""
import email.utils
import json
import subprocess
import tempfile
from pathlib import Path

from bench_support import MailService, base_env, binary, medians_ms, ready_identity, verdict, write_identity

FILES = 10_000
RUNS = 15
START_MS = 1_767_000_000_000


def text_of(n: int) -> str:
    return (f"message {n}: " + "lorem ipsum dolor sit amet " * 40)[:900]


def write_inbox(inbox: Path) -> None:
    inbox.mkdir(parents=True)
    for n in range(FILES):
        t = START_MS + n * 1000
        payload = {"from": f"sender{n % 50}@mail.zuvek.example", "to": "me@mail.zuvek.example",
                   "subject": f"subject {n}", "text": text_of(n), "received_at_ms": t,
                   "message_id": f"msg_{n:032x}"}
        (inbox / f"mail-{t}-id{n}.json").write_text(json.dumps(payload, indent=2))


def write_maildir(root: Path) -> None:
    for sub in ("cur", "new", "tmp"):
        (root / sub).mkdir(parents=True)
    for n in range(FILES):
        t = START_MS + n * 1000
        date = email.utils.formatdate(t / 1000, usegmt=True)
        (root / "cur" / f"{t // 1000}.{n}.bench:2,S").write_text(
            f"From: sender{n % 50}@mail.zuvek.example\nTo: me@mail.zuvek.example\nSubject: subject {n}\n"
            f"Date: {date}\nMessage-Id: <msg_{n:032x}@bench>\n\n{text_of(n)}\n")


def main() -> None:
    zuvek = binary()
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        inbox, maildir, profile = tmp / ".zuvek" / "inbox", tmp / "maildir", tmp / "mblaze"
        write_inbox(inbox)
        write_maildir(maildir)
        profile.mkdir()
        (profile / "seq").write_text("")
        with MailService(None) as service:
            write_identity(tmp / ".zuvek" / "identity.json", ready_identity(service, "me"))
        env = base_env(tmp, {"MBLAZE": str(profile)})
        listed = subprocess.run([zuvek, "inbox"], cwd=tmp, env=env, capture_output=True, check=True)
        assert len(json.loads(listed.stdout)) == FILES
        ours, find, mblaze = medians_ms([[zuvek, "inbox"],
                                          ["find", str(inbox), "-type", "f", "-exec", "cat", "{}", "+"],
                                          ["sh", "-c", f"mlist '{maildir}' | mblaze-sort -d | mscan"]],
                                         RUNS, cwd=tmp, env=env)
    print(f"inbox over {FILES} files: zuvek {ours:.1f} ms, find -exec cat {find:.1f} ms, "
          f"mlist|mblaze-sort -d|mscan {mblaze:.1f} ms (median of {RUNS})")
    print(verdict("zuvek inbox / find -exec cat", ours, find, 2.5))
    print(verdict("zuvek inbox / mblaze", ours, mblaze, 1.0))


if __name__ == "__main__":
    main()
