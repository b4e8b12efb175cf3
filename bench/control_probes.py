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

    bench/control_probes.py BUILD-DIR [BUILD-DIR...]

The servers run in private folders (tests/trovsrs/web/webserver.py); the addresses are loopback ones
(127.9.0.1 floods the log, 127.12.x.y and 127.13.x.y flood it from many addresses, 127.10.x.y reconnect, 127.11.r.k are the clients of round r: round 0 the
no-flood one, whose addresses are known from then on), so the probe needs nothing but loopback."""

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

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_probes import harness  # noqa: E402

FLOOD_SOURCES = 400
HELD_PER_SOURCE = 4
FLOOD_WORKERS = 8
CLIENT_TRIES = 22
LOG_FLOOD_SECONDS = 10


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


def reconnect_flood(port, tls, login_args, round_number):
    sources = ["127.10.%d.%d" % (k // 200, 1 + k % 200) for k in range(FLOOD_SOURCES)]
    counter = multiprocessing.Value("q", 0)
    share = (len(sources) + FLOOD_WORKERS - 1) // FLOOD_WORKERS
    argsets = [((port, sources[w * share:(w + 1) * share], tls), (counter,)) for w in range(FLOOD_WORKERS)]
    start = time.monotonic()
    stop, procs = start_workers(reconnect_worker, argsets)
    time.sleep(3)  # the flood is at full speed before the first client comes
    new, known = client_logins(login_args, round_number, known_round=0)
    stop_workers(stop, procs)
    rate = counter.value / (time.monotonic() - start)
    return "%s; %s; the flood made %.0f connections/s" % (new.report("new"), known.report("known"), rate)


def main():
    print("cores: %d; load before: %s" % (os.cpu_count(), open("/proc/loadavg").read().split()[:3]))
    work = tempfile.mkdtemp(prefix="control-probes-")
    try:
        probe_builds(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("load after: %s" % open("/proc/loadavg").read().split()[:3])


def probe_builds(work):
    preload = os.path.join(work, "loopback_sources.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", preload, os.path.join(ROOT, "bench/loopback_sources.c"),
                    "-ldl"], check=True)
    for build in map(os.path.abspath, sys.argv[1:]):
        module = harness(build)[0]
        web = module.WebServer(os.path.join(build, "bin/trovsrs"))
        try:
            web.start()
            server = web.server
            port = int(server.wait_line(r"Trovix Server v\S+ Started on - (\S+):(\d+)$").group(2))
            home = os.path.join(web.root, "trovix-home")
            os.makedirs(home, exist_ok=True)
            password_file = os.path.join(home, "password")
            with open(os.open(password_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
                f.write(web.password)
            login_args = (os.path.join(build, "bin/trovix"), port, password_file, preload, home)
            print("== %s" % build)
            print("  %-24s %s" % ("no flood", client_logins(login_args, 0)[0].report("new")))
            print("  %-24s %s" % ("log flood", log_flood(server, port)))
            time.sleep(2)
            for octet, count, seconds in ((12, 800, 10), (13, 5000, 60)):
                print("  %-24s %s" % ("log flood, %d addresses" % count,
                                      many_address_log_flood(server, port, login_args, octet, count, seconds)))
                time.sleep(2)
            for round_number, tls in ((1, False), (2, True)):
                print("  %-24s %s" % ("reconnect flood, " + ("TLS" if tls else "TCP"),
                                      reconnect_flood(port, tls, login_args, round_number)))
                time.sleep(2)
        finally:
            web.stop()
            web.close()


if __name__ == "__main__":
    main()
