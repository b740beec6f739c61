"""What the two mail-watching benchmarks share: the program, a loopback test service, a ready
identity in a working directory on a real disk, and 1 KB messages sealed by the test sealer."""
from __future__ import annotations

import os
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "tests" / "support"))

import mail_crypto  # noqa: E402
from account_identity import ready_identity, write_identity  # noqa: E402
from mailservice import MailService  # noqa: E402


def program() -> str:
    path = os.environ.get("ZUVEK_BIN") or str(ROOT / "build" / "release" / "zuvek")
    if not os.access(path, os.X_OK):
        sys.exit(f"no program at {path} (build the release preset or set ZUVEK_BIN)")
    return path


def work_dir(prefix: str) -> Path:
    """A fresh directory under ZUVEK_BENCH_DIR, else /var/tmp: a disk, not tmpfs."""
    base = os.environ.get("ZUVEK_BENCH_DIR", "/var/tmp")
    return Path(tempfile.mkdtemp(prefix=prefix, dir=base))


def is_tmpfs(path: Path) -> bool:
    best, kind = "", ""
    with open("/proc/self/mounts") as mounts:
        for line in mounts:
            fields = line.split()
            if str(path).startswith(fields[1]) and len(fields[1]) >= len(best):
                best, kind = fields[1], fields[2]
    return kind == "tmpfs"


def disk_work_dir(prefix: str) -> Path:
    """work_dir, with a warning when it is on tmpfs after all: the figures then measure no disk."""
    root = work_dir(prefix)
    if is_tmpfs(root):
        print(f"warning: {root} is on tmpfs; the figures do not measure a disk", file=sys.stderr)
    return root


def env(service: MailService, home: Path, **extra) -> dict:
    return {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": str(home), "LANG": "C.UTF-8",
            "ZUVEK_SERVER": service.address, **extra}


class Mailbox:
    """A recipient whose identity lives at root/work/.zuvek/identity.json (its home is root/home),
    and one signed sender."""

    def __init__(self, service: MailService, root: Path):
        cwd, self.home = root / "work", root / "home"
        cwd.mkdir()
        self.home.mkdir()
        self.service, self.cwd = service, cwd
        self.recipient = ready_identity(service, prefix="bench")
        write_identity(cwd / ".zuvek" / "identity.json", self.recipient)
        self.sender = service.add_mailbox("sender")
        self.seed_hex = os.urandom(32).hex()

    def sealed(self, count: int, text_bytes: int = 1024) -> list[tuple]:
        """count sealed 1 KB messages as (ephemeral key, nonce, ciphertext), ready to queue again and again."""
        out = []
        for i in range(count):
            text = (f"{i:06d} " + "x" * text_bytes)[:text_bytes]
            payload = mail_crypto.signed_payload(self.sender.email, self.recipient["email"], f"bench {i}", text,
                                                 self.seed_hex)
            out.append(mail_crypto.seal(mail_crypto.compact(payload), self.recipient["pubkey_hex"], self.sender.email))
        return out

    def queue(self, sealed: list[tuple]) -> None:
        box = self.service.mailboxes[self.recipient["id"]]
        for eph, nonce, ciphertext in sealed:
            self.service.enqueue(box, eph, nonce, ciphertext, self.sender.email)

    @property
    def waiting(self) -> int:
        return len(self.service.mailboxes[self.recipient["id"]].queue)
