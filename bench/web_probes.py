#!/usr/bin/env python3
"""Hostile peers against the web interface of built trovsrs servers, one build after the other in one
run: a header flood, slow heads, and large bodies before login. For each probe it prints the server's
resident set (now and the probe's peak) and whether real requests were served meanwhile. Then heads a
proxy in front could frame otherwise (a NUL in the target or a value, folded lines, two Hosts, bare LF,
a control byte in a name, a space in the target, unknown transfer codings): the status each got and when
its connection ended. Then a busy browser on one address: 16 parallel loads of a 10,000-row results
page, none of which may be lost. Last (as root), another local account: the account nobody holds 64
keep-alive connections from 127.0.0.1, opening a new one whenever one closes, while the owner logs in
from 127.0.0.1 ten times in 40 s; how many of those logins got in.

    bench/web_probes.py [--only local_account] BUILD-DIR [BUILD-DIR...]

--only runs that probe alone.

The server of each build runs in a private folder (tests/trovsrs/web/webserver.py)."""

import os
import re
import socket
import subprocess
import sys
import threading
import time
import urllib.parse

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def harness(build):
    """The test harness of the build's own sources: it knows what that server prints. (webserver,
    trovix_cli)"""
    source = ROOT
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_HOME_DIRECTORY:INTERNAL="):
                source = line.split("=", 1)[1].strip()
    for name in ("webserver", "server_test", "trovcfg", "trovix_cli"):
        sys.modules.pop(name, None)
    sys.path[:0] = [os.path.join(source, "tests/trovsrs/web"), os.path.join(source, "tests/trovsrs")]
    import webserver
    import trovix_cli
    del sys.path[:2]
    return webserver, trovix_cli

MIB = 1024 * 1024


def status_kib(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def reset_peak(pid):
    try:
        with open("/proc/%d/clear_refs" % pid, "w") as f:
            f.write("5")
    except OSError:
        pass


def connect(port, source="127.0.0.1", timeout=10):
    s = socket.socket()
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def read_until_closed(s, answer):
    """Adds what s sends to answer (a bytearray) until the peer closes; a time-out raises as usual."""
    while chunk := s.recv(65536):
        answer += chunk


def real_get(port, source="127.0.0.3", timeout=5):
    """Seconds one GET / took, or None when it failed."""
    start = time.monotonic()
    try:
        s = connect(port, source, timeout)
        s.sendall(b"GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")
        data = bytearray()
        read_until_closed(s, data)
        s.close()
        return time.monotonic() - start if data.startswith(b"HTTP/1.1 200") else None
    except OSError:
        return None


def header_flood(port, connections=4, lines=20000):
    line = b"X-Flood: " + b"f" * 4000 + b"\r\n"
    sent = [0] * connections

    def one(k):
        try:
            s = connect(port, "127.0.0.%d" % (2 + k), 30)
            s.sendall(b"GET / HTTP/1.1\r\nHost: a\r\n")
            for _ in range(lines):
                s.sendall(line)
                sent[k] += len(line)
            s.sendall(b"\r\n")
            s.recv(1024)
            s.close()
        except OSError:
            pass

    threads = [threading.Thread(target=one, args=(k,)) for k in range(connections)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return "%d connections x %d lines of 4 KB; sent before the server stopped reading: %.1f MiB of %.1f MiB" % (
        connections, lines, sum(sent) / MIB, connections * lines * len(line) / MIB)


def slow_heads(port, connections=100, seconds=14):
    peers = []
    refused = 0
    for _ in range(connections):
        try:
            s = connect(port, "127.0.0.2")
            s.setblocking(False)
            peers.append(s)
        except OSError:
            refused += 1
    served, attempts, times = 0, 0, []
    end = time.monotonic() + seconds
    next_byte = 0
    while time.monotonic() < end:
        if time.monotonic() >= next_byte:
            for s in peers:
                try:
                    s.send(b"G")
                except OSError:
                    pass
            next_byte = time.monotonic() + 4
        t = real_get(port)
        attempts += 1
        if t is not None:
            served += 1
            times.append(t)
        time.sleep(1.5)
    alive = 0
    for s in peers:
        try:
            s.recv(1)  # b"" or an error: the server closed it
        except BlockingIOError:
            alive += 1
        except OSError:
            pass
        s.close()
    return "%d slow peers from one address (%d refused at connect), a byte every 4 s for %d s; real GETs from another address served: %d of %d, slowest %.3f s (held: under 3 s); slow peers still open at the end: %d" % (
        connections, refused, seconds, served, attempts, max(times) if times else float("nan"), alive)


def login_bodies(port, connections=64, size=16 * MIB):
    statuses = {}
    sent = [0] * connections
    lock = threading.Lock()

    def one(k):
        status = "none"
        try:
            s = connect(port, "127.0.0.%d" % (2 + k % 4), 60)
            s.sendall(b"POST /login HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                      b"Content-Length: %d\r\n\r\n" % size)
            piece = b"p" * 65536
            s.settimeout(0.001)
            while sent[k] < size:
                try:
                    sent[k] += s.send(piece[: min(len(piece), size - sent[k])])
                except socket.timeout:
                    pass
                try:
                    if s.recv(1, socket.MSG_PEEK):
                        break
                except socket.timeout:
                    pass
            s.settimeout(60)
            answer = s.recv(64)
            status = answer.split(b" ")[1].decode() if answer.startswith(b"HTTP/") else "closed"
            s.close()
        except OSError as e:
            status = type(e).__name__
        with lock:
            statuses[status] = statuses.get(status, 0) + 1

    start = time.monotonic()
    threads = [threading.Thread(target=one, args=(k,)) for k in range(connections)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return "%d POST /login of %d MiB from 4 addresses in %.1f s: answers %s; body bytes sent %.0f MiB" % (
        connections, size // MIB, time.monotonic() - start, dict(sorted(statuses.items())), sum(sent) / MIB)


def busy_browser(web, cli, loaders=16, loads=10, results=10000):
    """One person's browser and tools on loopback: `loaders` at once each load the results page of a
    `results`-result report, all rows on one page, `loads` times on fresh connections. Counts the loads
    that got no 200 (an answer lost or refused)."""
    tree = os.path.join(web.root, "busy-tree")
    for k in range(results):
        folder = os.path.join(tree, "%03d" % (k // 100))
        os.makedirs(folder, exist_ok=True)
        open(os.path.join(folder, "f%05d.txt" % k), "w").close()
    cli.add_command("Busy", tree)
    _, _, sid, cookie = web.login()
    page = web.request("GET", "/start_command?sid=%s&cid=0" % sid, cookie=cookie)[2]
    token = re.search(rb"name='token' value='([0-9a-f]{64})'", page).group(1).decode()
    web.request("POST", "/start_command?sid=%s&cid=0" % sid, cookie=cookie,
                body=urllib.parse.urlencode({"token": token, "start_mode": "1"}))
    target = "/command_results?sid=%s&cid=0&rows=%d" % (sid, results)
    deadline = time.monotonic() + 120
    while b"%d Results" % results not in web.request("GET", target, cookie=cookie)[2]:
        if time.monotonic() > deadline:
            return "the search of %d files did not end" % results
        time.sleep(0.2)
    lost, times, sizes = [0], [], []
    lock = threading.Lock()

    def one():
        for _ in range(loads):
            start = time.monotonic()
            try:
                status, _, body = web.request("GET", target, cookie=cookie)
            except OSError:
                status, body = 0, b""
            with lock:
                if status != 200:
                    lost[0] += 1
                else:
                    times.append(time.monotonic() - start)
                    sizes.append(len(body))

    threads = [threading.Thread(target=one) for _ in range(loaders)]
    start = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    times.sort()
    return "%d loaders x %d loads of the %d-row results page (%.1f MB) from one address in %.1f s: lost %d of %d; median %.2f s, slowest %.2f s" % (
        loaders, loads, results, (sizes[0] if sizes else 0) / 1e6, time.monotonic() - start, lost[0], loaders * loads,
        times[len(times) // 2] if times else float("nan"), times[-1] if times else float("nan"))


HOLDER = """
import selectors, socket, sys, time
port, count, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
held = selectors.DefaultSelector()
def hold():
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    s.sendall(b"GET / HTTP/1.1\\r\\nHost: a\\r\\n\\r\\n")
    s.setblocking(False)
    held.register(s, selectors.EVENT_READ)
for _ in range(count):
    hold()
opened, end = count, time.monotonic() + seconds
while time.monotonic() < end:
    for key, _ in held.select(0.2):
        try:
            data = key.fileobj.recv(65536)
        except OSError:
            data = b""
        if not data:
            held.unregister(key.fileobj)
            key.fileobj.close()
            hold()
            opened += 1
print(opened)
"""


def local_account(web, connections=64, tries=10, seconds=40):
    """The account nobody holds `connections` keep-alive connections from 127.0.0.1 (a new one whenever
    one closes) while the owner logs in from 127.0.0.1 `tries` times in `seconds`."""
    if os.geteuid() != 0:
        return "skipped: another account takes root to become"
    other = subprocess.Popen([sys.executable, "-c", HOLDER, str(web.port), str(connections), str(seconds + 4)],
                             stdout=subprocess.PIPE, user=65534, group=65534, extra_groups=[], cwd="/")
    time.sleep(4)
    statuses = []
    for k in range(tries):
        try:
            statuses.append(web.login()[0])
        except OSError:
            statuses.append(0)
        time.sleep(seconds / tries)
    opened = other.communicate(timeout=60)[0].decode().strip()
    return "nobody opened %s connections; the owner's %d logins in %d s: %d in (302), statuses %s" % (
        opened, tries, seconds, statuses.count(302), " ".join(map(str, statuses)))


FRAMING = (
    ("raw NUL in the target", b"GET /resources/trovix.css\x00.txt HTTP/1.1\r\nHost: a\r\n\r\n"),
    ("folded length", b"POST /login HTTP/1.1\r\nHost: a\r\nContent-Length:\r\n 47\r\n\r\n"
                      b"GET /resources/trovix.css HTTP/1.1\r\nHost: a\r\n\r\n"),
    ("folded header", b"GET / HTTP/1.1\r\nHost: a\r\nX-A: b\r\n c\r\n\r\n"),
    ("two Hosts", b"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n"),
    ("NUL in a value", b"GET / HTTP/1.1\r\nHost: a\r\nX-A: b\x00c\r\n\r\n"),
    ("control in a value", b"GET / HTTP/1.1\r\nHost: a\r\nX-A: b\x01c\r\n\r\n"),
    ("bare LF", b"GET / HTTP/1.1\nHost: a\n\n"),
    ("CR before a name", b"POST /login HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\rTransfer-Encoding: chunked\r\n\r\n"
                         b"0\r\n\r\n"),
    ("DEL in a name", b"GET / HTTP/1.1\r\nHost: a\r\nX\x7f-A: b\r\n\r\n"),
    ("space in the target", b"GET /resources/trovix.css?v=1 x HTTP/1.1\r\nHost: a\r\n\r\n"),
    ("xchunked", b"POST /login HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: xchunked\r\n\r\n"),
    ("gzip, chunked", b"POST /login HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"),
)


def framing(port, wait=12):
    """Heads a proxy in front could frame otherwise: the status lines each got, and when the connection
    ended (or that it was still open after wait seconds)."""
    results = []
    for name, data in FRAMING:
        start = time.monotonic()
        answer = bytearray()
        ended = True
        try:
            s = connect(port, timeout=wait)
            s.sendall(data)
            read_until_closed(s, answer)
            s.close()
        except socket.timeout:
            ended = False
        except OSError:
            pass
        codes = re.findall(rb"HTTP/1\.[01] (\d{3})", answer)
        results.append("%s: %s %s" % (name, "+".join(c.decode() for c in codes) or "no answer",
                                     "closed after %.1f s" % (time.monotonic() - start) if ended else "still open"))
    return "; ".join(results)


def main():
    args = sys.argv[1:]
    only = None
    if args[:1] == ["--only"]:
        only, args = args[1], args[2:]
    print("cores: %d; load before: %s" % (os.cpu_count(), open("/proc/loadavg").read().split()[:3]))
    for build in args:
        webserver, trovix_cli = harness(build)
        web = webserver.WebServer(os.path.join(build, "bin/trovsrs"))
        try:
            port = web.start()
            pid = web.server.proc.pid
            time.sleep(1)
            print("== %s: RSS at rest %.0f MiB" % (build, status_kib(pid, "VmRSS") / 1024))
            if only == "local_account":
                print("  %-20s %s" % ("local account", local_account(web)))
                continue
            for name, probe in (("header flood", header_flood), ("slow heads", slow_heads),
                                ("bodies before login", login_bodies)):
                reset_peak(pid)
                before = status_kib(pid, "VmRSS")
                text = probe(port)
                peak = status_kib(pid, "VmHWM")
                after = status_kib(pid, "VmRSS")
                ok = real_get(port)
                print("  %-20s %s" % (name, text))
                print("  %-20s RSS before %.0f MiB, peak %.0f MiB, after %.0f MiB; a GET right after: %s" % (
                    "", before / 1024, peak / 1024, after / 1024, "%.3f s" % ok if ok is not None else "FAILED"))
            print("  %-20s %s" % ("framing", framing(port)))
            print("  %-20s %s" % ("busy browser", busy_browser(web, trovix_cli.TrovixCli(web))))
            print("  %-20s %s" % ("local account", local_account(web)))
        finally:
            web.stop()
            web.close()
    print("load after: %s" % open("/proc/loadavg").read().split()[:3])


if __name__ == "__main__":
    main()
