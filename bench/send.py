#!/usr/bin/python3
"""`send` of 1 KB to an address whose key is pinned, on the plain road to the loopback service (lookup,
sign, seal, post, marker), against one curl POST of the same body and against age sealing it plus that POST.

Run: /usr/bin/python3 bench/send.py [path/to/zuvek]
"""
import json
import subprocess
import tempfile
from pathlib import Path

from bench_support import MailService, base_env, binary, medians_ms, ready_identity, verdict, write_identity

RUNS = 30


def main() -> None:
    zuvek = binary()
    with tempfile.TemporaryDirectory() as tmp, MailService(None) as service:
        tmp = Path(tmp)
        config = tmp / ".zuvek" / "identity.json"
        sender = ready_identity(service, "alice")
        write_identity(config, sender)
        bob = service.mailboxes[ready_identity(service, "bob")["id"]]
        body = tmp / "body"
        body.write_text(("benchmark text " * 70)[:1024])
        env = base_env(tmp, {"ZUVEK_SERVER": service.address})
        send = [zuvek, "send", "--config", str(config), "--to", bob.email, "--subject", "bench",
                "--body-file", str(body)]
        subprocess.run(send, check=True, stdout=subprocess.DEVNULL, env=env)  # pins the key

        posted = tmp / "posted.json"
        posted.write_text(json.dumps({"subject": "bench", "text": body.read_text(), "to": "x@example.com"}))
        curl = ["curl", "-sS", "-o", "/dev/null", "-X", "POST", "-H", "Authorization: Bearer " + sender["token"],
                "-H", "Content-Type: application/json", "--data-binary", f"@{posted}",
                f"http://{service.address}/v1/send/{sender['id']}"]

        identity = tmp / "age.key"
        subprocess.run(["age-keygen", "-o", str(identity)], check=True, capture_output=True)
        recipient = next(line.split(": ", 1)[1] for line in identity.read_text().splitlines()
                         if line.startswith("# public key: "))
        seal = ["age", "-r", recipient, "-o", str(tmp / "sealed.age"), str(body)]
        ours, post, age = medians_ms([send, curl, seal], RUNS, env=env)
        service.requests.clear()

    print(f"send 1 KB: zuvek {ours:.1f} ms, curl POST {post:.1f} ms, age {age:.1f} ms + POST = {age + post:.1f} ms "
          f"(median of {RUNS})")
    print(verdict("zuvek send / curl POST", ours, post, 1.0))
    print(verdict("zuvek send / (age + curl POST)", ours, age + post, 0.6))


if __name__ == "__main__":
    main()
