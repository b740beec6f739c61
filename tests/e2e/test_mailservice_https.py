"""The default host over HTTPS: the program reaches the service through curl, its proxy port and
TLS with the test certificate, and refuses a certificate it cannot trust."""
import json
import subprocess


def curl_error(service, ca_file):
    """What curl itself says for this certificate and the default host."""
    done = subprocess.run(["curl", "-q", "-sS", "--max-time", "10", "https://mail.zuvek.example/v1/register/challenge"],
                          capture_output=True, text=True,
                          env={"PATH": "/usr/bin:/bin", "HTTPS_PROXY": service.proxy_url, "CURL_CA_BUNDLE": str(ca_file)})
    return done.returncode, done.stderr.strip()


def test_registration_travels_through_the_proxy_and_tls(zuvek, mail_service):
    done = zuvek.run("init", "--prefix", "web", server=False, env=zuvek.https_env())
    assert (done.status, done.stderr) == (0, "")
    assert json.loads(done.stdout)["status"] == "ready"
    connects = [r for r in mail_service.requests if r.method == "CONNECT"]
    assert [r.target for r in connects] == ["mail.zuvek.example:443"] * len(connects)
    requests = mail_service.api_requests()
    assert [(r.method, r.path, r.tls, r.proxied) for r in requests] == [
        ("GET", "/v1/register/challenge", True, True), ("POST", "/v1/register", True, True)]
    assert requests[1].header("Content-Type") == "application/json"


def test_an_untrusted_certificate_fails_with_curls_own_words(zuvek, mail_service, untrusted_certificate):
    env = dict(zuvek.https_env(), CURL_CA_BUNDLE=str(untrusted_certificate.cert))
    done = zuvek.run("init", "--prefix", "web", server=False, env=env)
    code, text = curl_error(mail_service, untrusted_certificate.cert)
    assert code == 60
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == "Error: CurlFailure(Some(60), " + json.dumps(text) + ")\n"
    assert mail_service.api_requests() == []
    assert len([r for r in mail_service.requests if r.method == "CONNECT"]) >= 3  # three attempts, each refused
