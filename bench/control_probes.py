#!/usr/bin/env python3
"""Hostile peers against the control port of built trovsrs servers, one build after the other in one run:

  log flood        one address fails before the login as fast as it can for 10 s (plain text where the
                   TLS handshake should be, a handshake and then bytes that are no frame, a handshake and
                   then nothing); prints the lines about that address that reached the server's console
                   (the message log), per second.
  log flood from many addresses
                   the same from 800 addresses and then from 5,000, each connection from the next one;
                   prints the lines of any kind that reached the console per second, and whether a failed
                   login logged before the flood is still in the server's message log (trovix
                   -server_debug_log) afterwards.
  no flood         trovix logs in 22 times alone, each from an address of its own, for comparison; those
                   addresses are the known ones of the next probe.
  reconnect flood  400 addresses each hold 4 connections that send nothing until the server closes them
                   and reconnect at once, bare TCP and, in a second round, after a TLS handshake; meanwhile
                   trovix logs in 22 times from addresses that the server has never seen (each round has
                   addresses of its own) and, in turn with them, 22 times from the known addresses, and
                   runs -server_status. Prints how many got in and how long the slowest took.
  hello flood      connections that finish the TLS handshake, send a real hello and then nothing until the
                   server closes them, each from an address never used before, paced at 100 and then 250 a
                   second; meanwhile 22 new clients and 22 known ones each run trovix -server_status up to
                   six times, one second after a failed try, until one gets in. Prints how many got in
                   within their six tries and how many tries that took.

  failed logins    (only with --failed-logins, instead of the probes above) a failed login before the
                   flood, then 600 failed web logins under 600 names from 600 addresses and, on a fresh
                   server, 400 failed control-port logins (trovix) likewise; prints the lines that reached
                   the message log (information and above on the console) per second of the flood, and
                   whether the failed login before it is still in the message log afterwards.

    bench/control_probes.py [--failed-logins] [--only=NAME,...] BUILD-DIR [BUILD-DIR...]

--only runs just the named probes (log, many, reconnect, hello); the no-flood round always runs, since
it makes the known addresses known.

The servers run in private folders (tests/trovsrs/web/webserver.py); the addresses are loopback ones
(127.9.0.1 floods the log, 127.12.x.y and 127.13.x.y flood it from many addresses, 127.10.x.y reconnect,
127.16.x.y and up send hellos, 127.11.r.k are the clients of round r: round 0 the no-flood one, whose
addresses are known from then on), so the probe needs nothing but loopback. Every loopback peer counts as
the local user holding its socket, whom five wrong passwords lock out, so the failed-login floods run in
a private network namespace (unshare) whose loopback also holds 10.77.0.0/16: their addresses are
strangers' there (10.77.200.1 and 10.77.201.1 fail before the floods)."""

import concurrent.futures
import http.client
import multiprocessing
import os
import selectors
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_probes import harness  # noqa: E402

FLOOD_SOURCES = 400
HELD_PER_SOURCE = 4
FLOOD_WORKERS = 8
HELLO_FLOOD_WORKERS = 16  # a TLS handshake each: more of them keep the pace on a busy machine
CLIENT_TRIES = 22
LOG_FLOOD_SECONDS = 10
STRANGERS = "10.77"  # the failed-login floods' network, on the private namespace's loopback
FAILED_WEB_LOGINS = 600
FAILED_CONTROL_LOGINS = 400
PATIENT_TRIES = 6
HELLO_FLOOD_RATES = (100, 250)


def tls_context():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


def open_from(source, port, timeout=2):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))  # reset: no TIME_WAIT
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def fail_once(kind, source, port, context):
    """One connection from source that fails before the login in the way kind names."""
    try:
        s = open_from(source, port)
        if kind == "plain":
            s.sendall(b"GET / HTTP/1.0\r\n\r\n")
            s.recv(100)
        else:
            t = context.wrap_socket(s)
            if kind == "junk":
                t.sendall(b"\xff" * 64)
                t.recv(100)
            s = t
        s.close()
    except OSError:
        pass


def hello_frame():
    """A client's hello as the transport frames it: the header, the name "Hello" and a tree of three
    text fields."""

    def text(name, value):
        return b"\x01" + struct.pack("<I", len(name)) + name + struct.pack("<I", len(value)) + value

    fields = [text(b"ProtocolVersion", b"1"), text(b"ClientStartTime", b"1"), text(b"ClientConnectTime", b"1")]
    body = struct.pack("<I", 5) + b"Hello" + b"\x03" + struct.pack("<II", 0, len(fields)) + b"".join(fields)
    return b"TRV1" + struct.pack("<5I", 1, 0, 2, 0, len(body)) + body


def fresh_source(octet, k):
    """The k-th address of the block that begins at 127.<octet>.0.1: 250 to each third octet."""
    return "127.%d.%d.%d" % (octet + k // 62500, k // 250 % 250, 1 + k % 250)


def log_flood_worker(port, kind, stop, sources=("127.9.0.1",)):
    context = tls_context()
    k = 0
    while not stop.is_set():
        fail_once(kind, sources[k % len(sources)], port, context)
        k += 1


def reconnect_worker(port, sources, tls, stop, counter):
    """Holds one connection from each source (after a TLS handshake with tls) until the server closes it,
    and opens the next at once."""
    context = tls_context()
    chooser = selectors.DefaultSelector()
    n = 0

    def reopen(source):
        nonlocal n
        while not stop.is_set():
            n += 1
            try:
                s = open_from(source, port)
                if tls:
                    s = context.wrap_socket(s)
                s.setblocking(False)
                chooser.register(s, selectors.EVENT_READ, source)
                return
            except OSError:
                continue

    for source in sources * HELD_PER_SOURCE:
        reopen(source)
    while not stop.is_set():
        for key, _ in chooser.select(0.2):
            try:
                data = key.fileobj.recv(4096)
            except ssl.SSLWantReadError:
                continue
            except OSError:
                data = b""
            if data:
                continue
            chooser.unregister(key.fileobj)
            key.fileobj.close()
            reopen(key.data)
    with counter.get_lock():
        counter.value += n


def hello_flood_worker(port, worker, workers, octet, rate, stop, counter):
    """Opens rate connections a second, each from the next address of its share of the block: a TLS
    handshake and a hello, then nothing until the server closes it."""
    context = tls_context()
    chooser = selectors.DefaultSelector()
    hello = hello_frame()
    start = time.monotonic()
    n = 0

    def drain(wait):
        for key, _ in chooser.select(wait):
            try:
                if key.fileobj.recv(4096):
                    continue
            except ssl.SSLWantReadError:
                continue
            except OSError:
                pass
            chooser.unregister(key.fileobj)
            key.fileobj.close()

    while not stop.is_set():
        while time.monotonic() < start + n / rate:
            drain(max(0, start + n / rate - time.monotonic()))
        drain(0)
        source = fresh_source(octet, worker + n * workers)
        n += 1
        try:
            s = context.wrap_socket(open_from(source, port))
            s.sendall(hello)
            s.setblocking(False)
            chooser.register(s, selectors.EVENT_READ)
        except OSError:
            continue
    with counter.get_lock():
        counter.value += n


def start_workers(target, argsets):
    stop = multiprocessing.Event()
    procs = [multiprocessing.Process(target=target, args=args + (stop,) + extra, daemon=True)
             for args, extra in argsets]
    for p in procs:
        p.start()
    return stop, procs


def stop_workers(stop, procs):
    stop.set()
    for p in procs:
        p.join(10)
        if p.is_alive():
            p.kill()


def log_flood(server, port):
    before = len(server.lines["out"])
    argsets = [((port, kind), ()) for kind in ("plain", "junk", "quiet") for _ in range(2)]
    stop, procs = start_workers(log_flood_worker, argsets)
    time.sleep(LOG_FLOOD_SECONDS)
    stop_workers(stop, procs)
    time.sleep(1)
    lines = [line for line in server.lines["out"][before:] if "127.9.0.1" in line]
    warnings = [line for line in lines if line.startswith(" W ") or line.startswith("ERR")]
    return "%.1f lines/s about the address on the console (%.1f warnings/s)" % (
        len(lines) / LOG_FLOOD_SECONDS, len(warnings) / LOG_FLOOD_SECONDS)


class Logins:
    """Tries of trovix -server_status, each from one address: how many worked, the slowest try's seconds,
    the last failure's words."""

    def __init__(self, trovix, port, password_file, preload, home):
        self.command = [trovix, "-server_status", "-host", "127.0.0.1", "-port", str(port), "-password_file",
                        password_file]
        self.home = home
        self.env = dict(os.environ)
        for name in ("TROVIX_PASSWORD", "TROVIX_USER_PASSWORD", "TROVIX_CONFIG_DIR"):
            self.env.pop(name, None)
        self.env.update({"LD_PRELOAD": preload, "TROV_SOURCES": "1",
                         "XDG_CONFIG_HOME": os.path.join(home, "config"),
                         "XDG_DATA_HOME": os.path.join(home, "data")})
        self.got_in = 0
        self.tries = 0
        self.slowest = 0.0
        self.why = ""

    def attempt(self, source):
        env = dict(self.env, TROV_SOURCE_FIRST=source)
        start = time.monotonic()
        try:
            proc = subprocess.run(self.command, stdin=subprocess.DEVNULL, capture_output=True, env=env,
                                  cwd=self.home, timeout=30)
            ok = proc.returncode == 0
            if not ok:
                words = (proc.stdout + b"\n" + proc.stderr).decode("utf-8", "replace").strip().splitlines()
                self.why = words[-1] if words else "exit %d" % proc.returncode
        except subprocess.TimeoutExpired:
            ok = False
            self.why = "no end within 30 s"
        self.slowest = max(self.slowest, time.monotonic() - start)
        self.got_in += ok
        self.tries += 1
        return proc.stdout.decode("utf-8", "replace") if ok else ""

    def report(self, kind):
        text = "%d of %d %s clients logged in (slowest %.1f s)" % (self.got_in, self.tries, kind, self.slowest)
        return text + ("; the last failure: %s" % self.why if self.why else "")


def client_source(round_number, k):
    """The address of the k-th client of a round: each round's are its own."""
    return "127.11.%d.%d" % (round_number, 1 + k)


def many_address_log_flood(server, port, login_args, octet, count, seconds):
    """The log flood from count addresses 127.<octet>.x.y, after a failed login that must outlive it in
    the message log."""
    trovix, _, password_file, preload, home = login_args
    wrong = os.path.join(home, "wrong-password-%d" % octet)
    with open(os.open(wrong, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        f.write("not-the-password")
    Logins(trovix, port, wrong, preload, home).attempt("127.11.9.%d" % (octet - 11))
    sources = ["127.%d.%d.%d" % (octet, k // 250, 1 + k % 250) for k in range(count)]
    kinds = ("plain", "junk", "quiet")
    before = len(server.lines["out"])
    argsets = [((port, kinds[w % 3]), (sources[w::6],)) for w in range(6)]
    stop, procs = start_workers(log_flood_worker, argsets)
    time.sleep(seconds)
    stop_workers(stop, procs)
    lines = server.lines["out"][before:]
    warnings = [line for line in lines if line.startswith(" W ") or line.startswith("ERR")]
    reader = Logins(*login_args)
    reader.command[1] = "-server_debug_log"
    text = reader.attempt(client_source(0, 0))
    kept = "kept" if "User authentication failed" in text else "LOST"
    return "%.1f lines/s on the console (%.1f warnings/s) over %d s; the failed login before it: %s" % (
        len(lines) / seconds, len(warnings) / seconds, seconds, kept)


def stranger(k):
    """The k-th address of the failed-login floods."""
    return "%s.%d.%d" % (STRANGERS, 1 + k // 250, 1 + k % 250)


def message_log_lines(lines):
    """The console lines that the message log keeps (information and above)."""
    return [line for line in lines if line[:3] in (" I ", " W ", "ERR")]


def still_listed(login_args, text):
    """Whether the server's message log (trovix -server_debug_log) still holds text."""
    reader = Logins(*login_args)
    reader.command[1] = "-server_debug_log"
    return "kept" if text in reader.attempt(client_source(0, 0)) else "LOST"


def failed_web_login(port, source, user):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60, source_address=(source, 0))
    try:
        connection.request("POST", "/login", body=urllib.parse.urlencode({"username": user, "password": "guess"}),
                           headers={"Content-Type": "application/x-www-form-urlencoded"})
        connection.getresponse().read()
    except OSError:
        pass
    finally:
        connection.close()


def failed_web_logins(web, login_args, count):
    server = web.server
    failed_web_login(web.port, STRANGERS + ".200.1", "earlier-web")
    before = len(server.lines["out"])
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(64) as pool:
        list(pool.map(lambda k: failed_web_login(web.port, stranger(k), "guess-%d" % k), range(count)))
    seconds = time.monotonic() - start
    lines = message_log_lines(server.lines["out"][before:])
    return "%.1f lines/s in the message log over %.0f s; the failed login before it: %s" % (
        len(lines) / seconds, seconds, still_listed(login_args, 'failed web login of user "earlier-web"'))


def failed_control_logins(server, login_args, count):
    trovix, port, _, preload, home = login_args
    wrong = os.path.join(home, "wrong-password")
    with open(os.open(wrong, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        f.write("not-the-password")
    guesser = Logins(trovix, port, wrong, preload, home)

    def fail(source, user):
        env = dict(guesser.env, TROV_SOURCE_FIRST=source)
        subprocess.run(guesser.command + ["-user", user], stdin=subprocess.DEVNULL, capture_output=True, env=env,
                       cwd=home, timeout=60)

    fail(STRANGERS + ".201.1", "earlier-control")
    before = len(server.lines["out"])
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(32) as pool:
        list(pool.map(lambda k: fail(stranger(k), "guess-%d" % k), range(count)))
    seconds = time.monotonic() - start
    lines = message_log_lines(server.lines["out"][before:])
    return "%.1f lines/s in the message log over %.0f s; the failed login before it: %s" % (
        len(lines) / seconds, seconds, still_listed(login_args, "failed login of earlier-control"))


def in_private_network():
    """Runs this script again in a private network namespace whose loopback also holds STRANGERS/16 (the
    second run sets it up and goes on)."""
    if os.environ.get("TROV_PROBE_NETNS") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        subprocess.run(["ip", "addr", "add", STRANGERS + ".0.1/16", "dev", "lo"], check=True)
        return
    unshare = ["unshare", "-n"] if os.geteuid() == 0 else ["unshare", "-rn"]
    env = dict(os.environ, TROV_PROBE_NETNS="1")
    sys.exit(subprocess.run(unshare + [sys.executable] + sys.argv, env=env).returncode)


def client_logins(args, round_number, known_round=None):
    """CLIENT_TRIES logins from the round's own addresses, each followed by one from the known round's
    same address when known_round is given. (new clients' Logins, known clients' Logins or None)"""
    new = Logins(*args)
    known = Logins(*args) if known_round is not None else None
    for k in range(CLIENT_TRIES):
        new.attempt(client_source(round_number, k))
        if known:
            known.attempt(client_source(known_round, k))
        time.sleep(0.5)
    return new, known


def patient_client_logins(args, round_number, known_round):
    """CLIENT_TRIES clients from the round's own addresses, each followed by one from the known round's
    same address; a client tries up to PATIENT_TRIES times, the next one second after a failure.
    (new clients' Logins, known clients' Logins, each with got_in counting the clients that got in)"""
    new, known = Logins(*args), Logins(*args)
    for k in range(CLIENT_TRIES):
        for logins, source in ((new, client_source(round_number, k)), (known, client_source(known_round, k))):
            got_in = logins.got_in
            for _ in range(PATIENT_TRIES):
                logins.attempt(source)
                if logins.got_in > got_in:
                    break
                time.sleep(1)
    return new, known


def during_flood(worker, argsets, counter, clients):
    """Runs clients() while the workers flood. (what clients returned, the flood's connections a second)"""
    start = time.monotonic()
    stop, procs = start_workers(worker, argsets)
    time.sleep(3)  # the flood is at full speed before the first client comes
    got = clients()
    stop_workers(stop, procs)
    return got, counter.value / (time.monotonic() - start)


def hello_flood(port, rate, login_args, round_number, octet):
    counter = multiprocessing.Value("q", 0)
    workers = HELLO_FLOOD_WORKERS
    argsets = [((port, w, workers, octet, rate / workers), (counter,)) for w in range(workers)]
    (new, known), made = during_flood(hello_flood_worker, argsets, counter,
                                      lambda: patient_client_logins(login_args, round_number, known_round=0))

    def told(logins, kind):
        return "%d of %d %s clients in within %d tries (%d tries, slowest %.1f s)" % (
            logins.got_in, CLIENT_TRIES, kind, PATIENT_TRIES, logins.tries, logins.slowest)

    return "%s; %s; the flood made %.0f connections/s" % (told(new, "new"), told(known, "known"), made)


def reconnect_flood(port, tls, login_args, round_number):
    sources = ["127.10.%d.%d" % (k // 200, 1 + k % 200) for k in range(FLOOD_SOURCES)]
    counter = multiprocessing.Value("q", 0)
    share = (len(sources) + FLOOD_WORKERS - 1) // FLOOD_WORKERS
    argsets = [((port, sources[w * share:(w + 1) * share], tls), (counter,)) for w in range(FLOOD_WORKERS)]
    (new, known), rate = during_flood(reconnect_worker, argsets, counter,
                                      lambda: client_logins(login_args, round_number, known_round=0))
    return "%s; %s; the flood made %.0f connections/s" % (new.report("new"), known.report("known"), rate)


def main():
    failed_logins = "--failed-logins" in sys.argv
    if failed_logins:
        in_private_network()
    print("cores: %d; load before: %s" % (os.cpu_count(), open("/proc/loadavg").read().split()[:3]))
    work = tempfile.mkdtemp(prefix="control-probes-")
    try:
        probe_builds(work, failed_logins)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("load after: %s" % open("/proc/loadavg").read().split()[:3])


def start_server(module, build, preload):
    """A server of build in a private folder: (web server, trovsrs, control port, trovix's login words)."""
    web = module.WebServer(os.path.join(build, "bin/trovsrs"))
    web.start()
    server = web.server
    port = int(server.wait_line(r"Trovix Server v\S+ Started on - (\S+):(\d+)$").group(2))
    home = os.path.join(web.root, "trovix-home")
    os.makedirs(home, exist_ok=True)
    password_file = os.path.join(home, "password")
    with open(os.open(password_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        f.write(web.password)
    return web, server, port, (os.path.join(build, "bin/trovix"), port, password_file, preload, home)


def probe_failed_logins(module, build, preload):
    for name, count, probe in (("failed web logins", FAILED_WEB_LOGINS, failed_web_logins),
                               ("failed control logins", FAILED_CONTROL_LOGINS, failed_control_logins)):
        web, server, _, login_args = start_server(module, build, preload)
        try:
            # The reader of the message log logs in from a known address.
            Logins(*login_args).attempt(client_source(0, 0))
            target = web if probe is failed_web_logins else server
            print("  %-24s %s" % ("%s, %d addresses" % (name, count), probe(target, login_args, count)))
        finally:
            web.stop()
            web.close()


def probe_builds(work, failed_logins):
    preload = os.path.join(work, "loopback_sources.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", preload, os.path.join(ROOT, "bench/loopback_sources.c"),
                    "-ldl"], check=True)
    only = None
    builds = []
    for arg in sys.argv[1:]:
        if arg.startswith("--only="):
            only = set(arg[len("--only="):].split(","))
        elif arg != "--failed-logins":
            builds.append(os.path.abspath(arg))
    wanted = lambda name: only is None or name in only  # noqa: E731
    for build in builds:
        module = harness(build)[0]
        print("== %s" % build)
        if failed_logins:
            probe_failed_logins(module, build, preload)
            continue
        web, server, port, login_args = start_server(module, build, preload)
        try:
            print("  %-24s %s" % ("no flood", client_logins(login_args, 0)[0].report("new")))
            if wanted("log"):
                print("  %-24s %s" % ("log flood", log_flood(server, port)))
                time.sleep(2)
            for octet, count, seconds in ((12, 800, 10), (13, 5000, 60)) if wanted("many") else ():
                print("  %-24s %s" % ("log flood, %d addresses" % count,
                                      many_address_log_flood(server, port, login_args, octet, count, seconds)))
                time.sleep(2)
            for round_number, tls in ((1, False), (2, True)) if wanted("reconnect") else ():
                print("  %-24s %s" % ("reconnect flood, " + ("TLS" if tls else "TCP"),
                                      reconnect_flood(port, tls, login_args, round_number)))
                time.sleep(2)
            for round_number, rate, octet in ((3, HELLO_FLOOD_RATES[0], 16), (4, HELLO_FLOOD_RATES[1], 20)):
                if wanted("hello"):
                    print("  %-24s %s" % ("hello flood, %d/s" % rate,
                                          hello_flood(port, rate, login_args, round_number, octet)))
                    time.sleep(2)
        finally:
            web.stop()
            web.close()


if __name__ == "__main__":
    main()
