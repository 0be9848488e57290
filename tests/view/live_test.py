# python3 live_test.py ZELKO ZELKO_VIEW SOURCE_DIR
# zelko-view -serve from outside, as a browser would talk to it: refusals
# of requests without the token or from a foreign Host or Origin, steps and
# answers over HTTP seen arriving on the event stream, the questions and
# Ids those of zelko -workers 1 answered alike, a search run to its end
# that records what zelko-view records, and every way the process ends.
import http.client
import json
import re
import signal
import socket
import subprocess
import sys
import threading
import time

zelko, view, src = sys.argv[1:4]
TIMEOUT = 60  # generous: the sanitizer builds are slow


def start(*args):
    p = subprocess.Popen([view, "-serve", *args], cwd=src, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    got = []
    reader = threading.Thread(target=lambda: got.append(p.stdout.readline()))
    reader.start()
    reader.join(TIMEOUT)
    assert got, "no line from zelko-view -serve"
    m = re.fullmatch(r"serving http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})\n", got[0])
    assert m, got[0]
    return p, int(m[1]), m[2]


def request(port, path, method="GET", host=None, origin=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=TIMEOUT)
    conn.putrequest(method, path, skip_host=True)
    conn.putheader("Host", host or f"127.0.0.1:{port}")
    if origin:
        conn.putheader("Origin", origin)
    if method == "POST":
        conn.putheader("Content-Length", "0")
    conn.endheaders()
    r = conn.getresponse()
    body = r.read()
    conn.close()
    return r.status, body


class Events:
    """The page's event stream: each data line is the state of the search."""

    def __init__(self, port, token):
        self.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=TIMEOUT)
        self.conn.request("GET", f"/events?token={token}")
        self.r = self.conn.getresponse()
        assert self.r.status == 200
        assert self.r.getheader("Content-Type").startswith("text/event-stream")

    def until(self, wanted, what):
        # Heartbeats keep the stream alive: the deadline is the test's own.
        deadline = time.monotonic() + TIMEOUT
        while True:
            assert time.monotonic() < deadline, f"no {what} in {TIMEOUT} s"
            line = self.r.fp.readline()
            assert line, f"event stream ended before {what}"
            if line.startswith(b"data: "):
                s = json.loads(line[6:])
                if wanted(s):
                    return s

    def close(self):
        self.r.close()
        self.conn.close()


def ended(p, status=0):
    out, err = p.communicate(timeout=TIMEOUT)
    assert p.returncode == status, (p.returncode, err)
    assert out == "", out
    return err


def refusals():
    p, port, token = start("examples/family.pl", "grandparent(X, Y)")
    here, there = f"127.0.0.1:{port}", f"localhost:{port}"
    cases = [  # path, method, Host, Origin, status
        ("/state", "GET", None, None, 403),
        ("/state?token=", "GET", None, None, 403),
        (f"/state?token={token[:-1]}", "GET", None, None, 403),
        (f"/state?token={token}0", "GET", None, None, 403),
        (f"/?token={token.upper()}", "GET", None, None, 403),
        (f"/state?token={token}", "GET", f"evil.example:{port}", None, 403),
        (f"/state?token={token}", "GET", f"127.0.0.1:{port + 1}", None, 403),
        (f"/step?token={token}", "POST", None, "http://evil.example", 403),
        (f"/step?token={token}", "POST", None, "null", 403),
        (f"/step?token={token}", "POST", None, f"https://{here}", 403),
        (f"/quit?token={token}", "POST", None, f"http://{here}.evil.example", 403),
        (f"/step?token={token}&n=0", "POST", None, None, 400),
        (f"/step?token={token}&n=2x", "POST", None, None, 400),
        (f"/answer?token={token}&a=maybe", "POST", None, None, 400),
        (f"/answer?token={token}&a=unfold", "POST", None, None, 409),  # nothing asked
        (f"/state?token={token}", "GET", there, f"http://{there}", 200),
        (f"/?token={token}", "GET", None, None, 200),
        (f"/page?token={token}", "GET", None, None, 200),
    ]
    for path, method, host, origin, status in cases:
        got, _ = request(port, path, method, host, origin)
        assert got == status, (path, method, host, origin, got)
    # Nothing refused moved the search.
    s = json.loads(request(port, f"/state?token={token}")[1])
    assert s["expansions"] == 0 and s["cotrees"] == 1, s
    assert request(port, f"/quit?token={token}", "POST")[0] == 200
    ended(p)


def drive_coinductive():
    """bits(X) answered unfold, stop, stop: zelko's questions and Ids."""
    terminal = subprocess.run([zelko, "-workers", "1", "examples/streams.pl", "bits(X)"], cwd=src,
                              input="y\nn\nn\n", capture_output=True, text=True, timeout=TIMEOUT)
    expected = [l for l in terminal.stdout.splitlines() if l.startswith("expand coinductive node")]
    assert len(expected) == 3, terminal.stdout
    p, port, token = start("examples/streams.pl", "bits(X)")
    events = Events(port, token)
    post = lambda path: request(port, f"{path}&token={token}" if "?" in path else f"{path}?token={token}", "POST")
    asked = []
    s = events.until(lambda s: s["question"], "the first question")
    # A question waits for its answer, and an expansion for its step.
    assert s["expansions"] == 0
    for answer in ["unfold", "stop", "stop"]:
        asked.append(s["question"])
        before = s["expansions"]
        assert post(f"/answer?a={answer}")[0] == 200
        assert post("/step?n=1000")[0] == 200
        s = events.until(lambda s: (s["question"] and s["question"] != asked[-1]) or s["done"],
                         "the next question or the end")
        assert s["expansions"] > before, s
        trace = json.loads(request(port, f"/trace?token={token}")[1])
        assert len(trace["cotrees"]) == s["cotrees"]
        if answer == "stop":
            # A goal closed by stop applies no clause: its expansion leaves
            # only its source.
            born = [c for c in trace["cotrees"] if c["born"] == before + 1]
            assert born and all(c["candidate"] == -1 for c in born), born
    assert asked == expected, (asked, expected)
    assert s["done"] and not s["question"], s
    assert post("/step")[0] == 200  # harmless once the search is over
    assert post("/quit")[0] == 200
    events.close()
    ended(p)


def run_to_end():
    """Run to each solution until the bound: the recording zelko-view makes."""
    args = ["-solutions", "4", "examples/nat.pl", "nat(X)"]
    recorded = subprocess.run([view, "-format", "json", *args], cwd=src, capture_output=True,
                              text=True, timeout=TIMEOUT)
    assert recorded.returncode == 0, recorded.stderr
    p, port, token = start(*args)
    events = Events(port, token)
    solutions = 0
    while True:
        assert request(port, f"/solution?token={token}", "POST")[0] == 200
        s = events.until(lambda s: s["solutions"] > solutions or s["done"], "a solution")
        # One more solution, then a pause, unless that was the last.
        assert s["solutions"] == solutions + 1 and not s["running"], s
        solutions = s["solutions"]
        if s["done"]:
            break
    assert solutions == 4, s
    status, live = request(port, f"/trace?token={token}")
    assert status == 200
    assert json.loads(live) == json.loads(recorded.stdout)
    events.close()
    # The event stream closed and nothing else comes: the page is gone.
    ended(p)


def endings():
    # Closed before any step, with the search waiting at its gate.
    p, port, token = start("examples/nat.pl", "nat(X)")
    Events(port, token).close()
    ended(p)
    # Interrupted mid-run.
    p, port, token = start("-maxcotrees", "1000000", "-solutions", "0", "examples/nat.pl", "nat(X)")
    assert request(port, f"/step?token={token}&n=1000000000", "POST")[0] == 200
    # A signal ends the run by the same signal, as it ends every run.
    p.send_signal(signal.SIGINT)
    ended(p, -signal.SIGINT)
    # A port of one's choosing, and one that is taken.
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        r = subprocess.run([view, "-serve", "-port", str(port), "examples/nat.pl", "nat(X)"], cwd=src,
                           capture_output=True, text=True, timeout=TIMEOUT)
        assert r.returncode == 1 and r.stdout == "", r
        assert f"cannot listen on 127.0.0.1:{port}" in r.stderr, r.stderr
    with socket.socket() as free:
        free.bind(("127.0.0.1", 0))
        port = free.getsockname()[1]
    p, got, token = start("-port", str(port), "examples/nat.pl", "nat(X)")
    assert got == port
    p.send_signal(signal.SIGTERM)
    ended(p, -signal.SIGTERM)
    # An unguarded program: the verdict, and nothing served.
    r = subprocess.run([view, "-serve", "examples/unguarded.pl", "ancestor(tom, X)"], cwd=src,
                       capture_output=True, text=True, timeout=TIMEOUT)
    assert r.returncode == 1 and r.stdout == "" and "non guarded program" in r.stderr, r
    # Flags that do not go together are refused before anything is served.
    for args in [["-port", "80"], ["-serve", "-port", "65536"], ["-serve", "-o", "x.html"]]:
        r = subprocess.run([view, *args, "examples/nat.pl", "nat(X)"], cwd=src, capture_output=True,
                           text=True, timeout=TIMEOUT)
        assert r.returncode == 2 and r.stdout == "", (args, r)


for test in [refusals, drive_coinductive, run_to_end, endings]:
    print(test.__name__, flush=True)
    test()
print("ok")
