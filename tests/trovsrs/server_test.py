#!/usr/bin/python3
"""Drives the built trovsrs program in private folders: start parameters, the console's lines, the
daemon's readiness under a test-side NOTIFY_SOCKET, stop and restart by signal, exit codes, and a damaged
user configuration. Usage: server_test.py <path of trovsrs> [unittest arguments]"""

import hashlib
import http.client
import os
import pty
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trovcfg  # noqa: E402

PROGRAM = None
# Longest wait for anything the server should do soon, met with room to spare by a loaded two-core machine
# (the C++ suites' shared patience); a failure says what was missed, a pass never waits it out.
WAIT = 60.0

DATE_TIME = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d"
CONSOLE_LINE = re.compile(r"^( D | I | W |ERR) " + DATE_TIME + r" .*$")
STARTED = re.compile(r"Trovix Server v18\.4\.12 Started on - (\S+):(\d+)$")
WEB_STARTED = re.compile(r"Trovix Server Web Interface Started on - (\S+):(\d+)$")
DEFAULT_WEB_PORT = 9380


def closed_port():
    """(socket, port): a loopback port where nothing listens while the socket is held. Bound without
    SO_REUSEADDR and never listening, so that no other program takes it and a connection is refused."""
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    return sock, sock.getsockname()[1]


def reserved_port():
    """A free port held for a test: bound but not listening, with SO_REUSEADDR. The server, which binds with
    SO_REUSEADDR too, can take it; no other program's bind can meanwhile (a port only looked up and let go
    was once taken by another suite's server before the restart that was to move onto it). Held as the
    server binds it without an address, on every address of both families: a hold on 127.0.0.1 alone made
    the server's bind fail now and then (EADDRINUSE, about 2 binds in 100)."""
    try:
        sock = socket.socket(socket.AF_INET6)
        sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        address = "::"
    except OSError:  # no IPv6 here: the server binds IPv4 too
        sock = socket.socket()
        address = "0.0.0.0"
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((address, 0))
    return sock, sock.getsockname()[1]


def can_connect(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=WAIT):
            return True
    except OSError:
        return False


class Notify:
    """The service manager's side of the readiness protocol: a datagram socket, its messages kept."""

    def __init__(self, folder, abstract=False):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        if abstract:
            self.name = "@trovsrs-test-%d-%d" % (os.getpid(), id(self))
            self.sock.bind("\0" + self.name[1:])
        else:
            self.name = tempfile.mktemp(prefix="notify-", suffix=".sock", dir=folder)
            self.sock.bind(self.name)
        self.messages = []

    def wait_for(self, text, timeout=WAIT, on_message=None):
        """Waits for a datagram that holds the line text; on_message runs as each one arrives."""
        deadline = time.monotonic() + timeout
        while True:
            for message in self.messages:
                if text in message.split("\n"):
                    return message
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no %s from the server within %.0f s (got %r)" % (text, timeout, self.messages))
            self.sock.settimeout(left)
            try:
                message = self.sock.recv(4096).decode()
            except socket.timeout:
                continue
            self.messages.append(message)
            if on_message:
                on_message(message)

    def drain(self):
        self.sock.setblocking(False)
        try:
            while True:
                self.messages.append(self.sock.recv(4096).decode())
        except BlockingIOError:
            pass
        finally:
            self.sock.setblocking(True)
        return self.messages

    def close(self):
        self.sock.close()


class Server:
    """One run of trovsrs with its output lines collected as they come."""

    def __init__(self, args, env=None, stdin=subprocess.DEVNULL):
        self.lines = {"out": [], "err": []}
        self.cond = threading.Condition()
        self.proc = subprocess.Popen([PROGRAM] + args, stdin=stdin, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        self.readers = [threading.Thread(target=self._read, args=(self.proc.stdout, "out"), daemon=True),
                        threading.Thread(target=self._read, args=(self.proc.stderr, "err"), daemon=True)]
        for reader in self.readers:
            reader.start()

    def _read(self, stream, key):
        for raw in stream:
            with self.cond:
                self.lines[key].append(raw.decode("utf-8", "replace").rstrip("\n"))
                self.cond.notify_all()

    def wait_line(self, pattern, stream="out", timeout=WAIT):
        """The first match of pattern (a regex) in a line of stream; fails after timeout."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for line in self.lines[stream]:
                    match = regex.search(line)
                    if match:
                        return match
                left = deadline - time.monotonic()
                if left <= 0 or (self.proc.poll() is not None and not any(r.is_alive() for r in self.readers)):
                    raise AssertionError("no line matching %r on std%s within %.0f s; got:\n%s" %
                                         (pattern, stream, timeout, "\n".join(self.lines[stream])))
                self.cond.wait(min(left, 0.2))

    def wait_exit(self, timeout=WAIT):
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("trovsrs did not end within %.0f s; output:\n%s" % (timeout, self.output()))
        for reader in self.readers:
            reader.join(WAIT)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return code

    def output(self):
        with self.cond:
            return "\n".join(self.lines["out"] + ["--- stderr ---"] + self.lines["err"])

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        return self.wait_exit()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        for reader in self.readers:
            reader.join(WAIT)
        self.proc.stdout.close()
        self.proc.stderr.close()


class Home:
    """A private installation: product configuration folder, state folder."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="trovsrs-test-")
        self.etc = os.path.join(self.root, "etc")
        self.state = os.path.join(self.root, "state")
        os.mkdir(self.etc)
        self.conf = os.path.join(self.etc, "trovsr.cfg")
        self.user_conf = os.path.join(self.state, "trovsrs.cfg")

    def args(self, *extra, port=0):
        # The web port too is a free one: a test server never takes the product's 9380.
        words = ["-conf_name", self.conf, "-state_dir", self.state, "-web_access_port", "0"]
        if port is not None:
            words += ["-control_port", str(port)]
        return words + list(extra)

    def env(self, notify=None):
        env = dict(os.environ)
        env.pop("NOTIFY_SOCKET", None)
        if notify:
            env["NOTIFY_SOCKET"] = notify.name
        return env

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class ServerTest(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.servers = []
        self.notifies = []
        self.reservations = []

    def tearDown(self):
        for server in self.servers:
            server.kill()
        for notify in self.notifies:
            notify.close()
        for sock in self.reservations:
            sock.close()
        self.home.remove()

    def run_server(self, args, notify=None, stdin=subprocess.DEVNULL):
        server = Server(args, env=self.home.env(notify), stdin=stdin)
        self.servers.append(server)
        return server

    def notify(self, abstract=False):
        notify = Notify(self.home.root, abstract)
        self.notifies.append(notify)
        return notify

    def start_console(self, *extra, port=0):
        server = self.run_server(["-console"] + self.home.args(*extra, port=port))
        started = server.wait_line(STARTED.pattern)
        server.wait_line(r"Trovix Server Initialization Completed$")
        return server, int(started.group(2))

    def reserve_port(self):
        sock, port = reserved_port()
        self.reservations.append(sock)
        return port

    def wait_ready(self, server, notify):
        """The next READY=1; a failure shows what the server said."""
        try:
            return notify.wait_for("READY=1")
        except AssertionError as e:
            raise AssertionError("%s\n%s" % (e, server.output())) from None

    def start_daemon(self, *extra, port=0, notify=None):
        notify = notify or self.notify()
        server = self.run_server(self.home.args(*extra, port=port), notify)
        ready = self.wait_ready(server, notify)
        listening = re.search(r"STATUS=Listening on port (\d+)", ready)
        self.assertIsNotNone(listening, ready)
        return server, notify, int(listening.group(1))

    # ---- Start parameters --------------------------------------------------------------------------------

    def test_console_only_as_the_first_word(self):
        # (words before the private folders, words after them, console mode expected)
        # A word that only looks like -console is no start parameter: refused, nothing started.
        for word in ("-Console", "-consolex"):
            with self.subTest(word=word):
                notify = self.notify()
                server = self.run_server([word] + self.home.args(), notify)
                self.assertEqual(server.wait_exit(), 104, server.output())
                self.assertIn("unknown start parameter %s" % word, server.output())
                self.assertNotIn("READY=1", "\n".join(notify.drain()))
        table = [
            (["-console"], [], True),
            ([], ["-console"], False),
        ]
        for before, after, console in table:
            with self.subTest(before=before, after=after):
                notify = self.notify()
                server = self.run_server(before + self.home.args(*after), notify)
                if console:
                    server.wait_line(r"^ I  " + DATE_TIME + " " + STARTED.pattern)
                else:
                    notify.wait_for("READY=1")
                    server.wait_line(r"^<6>" + STARTED.pattern, "err")
                self.assertEqual(server.stop(), 0, server.output())
                if console:
                    self.assertEqual(server.lines["err"], [], server.output())
                else:
                    self.assertEqual(server.lines["out"], [], server.output())
                    self.assertTrue(all(re.match(r"^<[3467]>", line) for line in server.lines["err"]),
                                    server.output())

    def test_start_failures_exit_with_their_codes(self):
        # A product configuration of another product, and of the enterprise server.
        other = os.path.join(self.home.etc, "other.cfg")
        enterprise = os.path.join(self.home.etc, "enterprise.cfg")
        first, _, _ = self.start_daemon()
        self.assertEqual(first.stop(), 0)
        for path, product in ((other, 130), (enterprise, 142)):
            shutil.copy(self.home.conf, path)
            trovcfg.set_field(path, "ProductType", product)
        state = ["-state_dir", self.home.state, "-control_port", "0", "-web_access_port", "0"]
        fresh = os.path.join(self.home.root, "fresh-state")
        table = [
            ("value word first", ["stray", "-conf_name", self.home.conf] + state, 104),
            ("value of 1024 bytes", ["-conf_name", self.home.conf, "-sql_table_prefix", "x" * 1024] + state, 104),
            ("value joined past 1023 bytes",
             ["-conf_name", self.home.conf, "-sql_table_prefix", "x" * 600, "y" * 423] + state, 104),
            ("unknown start parameter", ["-conf_name", self.home.conf, "-note", "x"] + state, 104),
            ("port that is no number", ["-conf_name", self.home.conf, "-state_dir", self.home.state,
                                        "-control_port", "80x"], 104),
            ("port out of range", ["-conf_name", self.home.conf, "-state_dir", self.home.state,
                                   "-control_port", "65536"], 104),
            ("product id 130", ["-conf_name", other] + state, 106),
            # No one may make a folder in /proc, not even root.
            ("state folder that cannot be made", ["-conf_name", self.home.conf, "-state_dir", "/proc/trovix-state"]
             + state[2:], 111),
            ("configuration folder that is not there",
             ["-conf_name", os.path.join(self.home.root, "missing", "trovsr.cfg"), "-state_dir", fresh] + state[2:],
             105),
            ("value of 1023 bytes", ["-conf_name", self.home.conf, "-sql_table_prefix", "x" * 1023] + state, None),
            ("product id 142", ["-conf_name", enterprise] + state, None),
        ]
        for name, args, code in table:
            with self.subTest(name):
                notify = self.notify()
                server = self.run_server(args, notify)
                if code is None:
                    notify.wait_for("READY=1")
                    self.assertEqual(server.stop(), 0, server.output())
                else:
                    self.assertEqual(server.wait_exit(), code, server.output())
                    self.assertNotIn("READY=1", "\n".join(notify.drain()))
                    # A start that fails on its configuration folder writes no state (no first password).
                    leftover = set(os.listdir(fresh)) - {"trovsrs.lock"} if os.path.isdir(fresh) else set()
                    self.assertEqual(leftover, set(), server.output())
                    # In the terminal a failed start exits with the same code.
                    if args[0] != "stray":
                        console = self.run_server(["-console"] + args)
                        self.assertEqual(console.wait_exit(), code, console.output())

    def test_no_core_dumps_unless_the_start_parameter_asks(self):
        # A core file holds every password in clear: the server runs with no room for one.
        def core_limit(server):
            with open("/proc/%d/limits" % server.proc.pid) as f:
                line = next(l for l in f if l.startswith("Max core file size"))
            return line.split()[4:6]

        server, _, _ = self.start_daemon()
        self.assertEqual(core_limit(server), ["0", "0"])
        self.assertEqual(server.stop(), 0, server.output())
        server, _, _ = self.start_daemon("-core_dumps", "1")
        own = [("unlimited" if v == resource.RLIM_INFINITY else str(v)) for v in resource.getrlimit(resource.RLIMIT_CORE)]
        self.assertEqual(core_limit(server), own)
        self.assertEqual(server.stop(), 0, server.output())

    def test_help_and_version_start_nothing(self):
        # HOME, the configuration folder and the working folder are private and empty; as root the program
        # also runs as nobody, so that /etc and /var/lib are out of its reach as well.
        world = os.path.join(self.home.root, "world")
        os.mkdir(world)
        os.chmod(self.home.root, 0o755)
        os.chmod(world, 0o777)
        env = self.home.env()
        env.update({"HOME": world, "TROVIX_CONFIG_DIR": world, "XDG_CONFIG_HOME": world, "XDG_DATA_HOME": world})
        prefix = []
        if os.geteuid() == 0:
            prefix = ["/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
        # (words, exit status, text expected on stdout, on stderr)
        table = [
            (["-help"], 0, "Start parameters:", None),
            (["--help"], 0, "Start parameters:", None),
            (["-h"], 0, "Start parameters:", None),
            (["-console", "-h"], 0, "Start parameters:", None),
            (["-control_port", "0", "--help"], 0, "Start parameters:", None),
            (["-version"], 0, "trovsrs 18.4.12", None),
            (["-serch"], 104, None, "unknown start parameter -serch"),
            (["-console", "-control_port", "0", "-x"], 104, None, "unknown start parameter -x"),
        ]
        for words, code, out, err in table:
            with self.subTest(words=words):
                run = subprocess.run(prefix + [PROGRAM] + words, cwd=world, env=env, stdin=subprocess.DEVNULL,
                                     capture_output=True, text=True, timeout=WAIT)
                self.assertEqual(run.returncode, code, run.stdout + run.stderr)
                if out:
                    self.assertIn(out, run.stdout)
                    self.assertEqual(run.stderr, "")
                if err:
                    self.assertIn(err, run.stderr)
                    self.assertIn("Start parameters:", run.stderr)
                    self.assertEqual(run.stdout, "")
                self.assertEqual(os.listdir(world), [])
                self.assertEqual(os.listdir(self.home.etc), [])

    def test_second_server_on_the_state_folder_refuses_and_changes_nothing(self):
        first, _, port = self.start_daemon()

        def snapshot():
            files = {}
            for folder, _, names in os.walk(self.home.root):
                for name in names:
                    path = os.path.join(folder, name)
                    if path.endswith(".sock"):
                        continue
                    with open(path, "rb") as f:
                        files[path] = (os.stat(path).st_mtime_ns, hashlib.sha256(f.read()).hexdigest())
            return files

        before = snapshot()
        self.assertIn(os.path.join(self.home.state, "trovsrs.lock"), before)
        # The daemon and the console both exit with the failed start's own code.
        for console, code in ((False, 109), (True, 109)):
            with self.subTest(console=console):
                notify = self.notify()
                second = self.run_server((["-console"] if console else []) + self.home.args(), notify)
                self.assertEqual(second.wait_exit(), code, second.output())
                self.assertRegex(second.output(), r"The state folder %s is in use by another Trovix Server "
                                 r"\(process %d\)" % (re.escape(self.home.state), first.proc.pid))
                self.assertNotIn("READY=1", "\n".join(notify.drain()))
        self.assertEqual(snapshot(), before)
        self.assertTrue(can_connect(port))
        self.assertEqual(first.stop(), 0, first.output())
        # Once the first has stopped the folder is free again.
        again, _, _ = self.start_daemon()
        self.assertEqual(again.stop(), 0, again.output())

    def test_picked_ports_are_kept_across_a_restart(self):
        server, notify, port = self.start_daemon()
        web_port = int(server.wait_line(WEB_STARTED.pattern, "err").group(2))
        notify.messages.clear()
        server.proc.send_signal(signal.SIGHUP)
        self.assertIn("STATUS=Listening on port %d" % port, self.wait_ready(server, notify))
        server.wait_line(r"^<4>------------ SERVER RESTART COMMAND ------------$", "err")
        deadline = time.monotonic() + WAIT
        while len([l for l in server.lines["err"] if WEB_STARTED.search(l)]) < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        webs = [int(WEB_STARTED.search(l).group(2)) for l in server.lines["err"] if WEB_STARTED.search(l)]
        self.assertEqual(webs, [web_port, web_port], server.output())
        self.assertEqual(server.stop(), 0, server.output())

    # ---- Console -----------------------------------------------------------------------------------------

    def test_console_lines_of_every_level(self):
        server, port = self.start_console()
        server.wait_line(r"^ D  " + DATE_TIME + r" QEL_UpdateManager::CheckUpdates: ")
        # A warning line: a failed login on the web port.
        web_port = int(server.wait_line(WEB_STARTED.pattern).group(2))
        web = http.client.HTTPConnection("127.0.0.1", web_port, timeout=WAIT)
        web.request("POST", "/login", body="username=nobody&password=wrong",
                    headers={"Content-Type": "application/x-www-form-urlencoded"})
        web.getresponse().read()
        web.close()
        server.wait_line(r"^ W  " + DATE_TIME + r" ZOT_SearchWebSrv::Login: failed web login of user \"nobody\"")
        self.assertEqual(server.stop(), 0, server.output())
        # An error line: the port is taken.
        with socket.socket() as busy:
            busy.bind(("0.0.0.0", 0))
            busy.listen()
            taken = busy.getsockname()[1]
            failed = self.run_server(["-console"] + self.home.args(port=taken))
            failed.wait_line(r"^ERR " + DATE_TIME + r" Cannot start server on port - %d$" % taken)
            self.assertEqual(failed.wait_exit(), 1, failed.output())
        for run in (server, failed):
            for line in run.lines["out"]:
                self.assertRegex(line, CONSOLE_LINE)

    def test_console_start_and_sigterm(self):
        server, port = self.start_console()
        self.assertTrue(can_connect(port), "nothing listens on port %d" % port)
        # The web line names the host, as the control port's does, and a port of its own choosing.
        web = server.wait_line(WEB_STARTED.pattern)
        self.assertEqual(web.group(1), server.wait_line(STARTED.pattern).group(1))
        self.assertNotEqual(int(web.group(2)), DEFAULT_WEB_PORT)
        begin = time.monotonic()
        server.proc.send_signal(signal.SIGTERM)
        self.assertEqual(server.wait_exit(), 0, server.output())
        # The stop is logged like that of Ctrl-C.
        server.wait_line(r"^ I  " + DATE_TIME + r" Terminated received: stopping the server$")
        # A stop that waits out a thread's time-out is the fault looked for: a thread that does not end
        # within its exit time-out is named on the console. The clock only bounds what is left: a sound stop
        # takes a fraction of a second, so half the patience leaves room for a machine twenty times slower.
        self.assertNotIn("did not end within", server.output())
        self.assertLess(time.monotonic() - begin, WAIT / 2, "SIGTERM took too long:\n" + server.output())
        self.assertFalse(can_connect(port))
        # Saved at the stop, the previous version kept beside it; both whole.
        for path in (self.home.user_conf, self.home.user_conf + ".bak"):
            file_type, _ = trovcfg.load(path)
            self.assertEqual(file_type, 1011)
        # A missing product configuration is written with the server's defaults.
        self.assertEqual(trovcfg.get_field(self.home.conf, "ProductType"), "129")
        # A new configuration names a database file in the state folder for its reports.
        source = trovcfg.get_field(self.home.user_conf, "OdbcDataSource")
        self.assertEqual(source, "Driver=SQLite3;Database=%s/reports.db" % self.home.state)

    def test_console_esc_on_a_terminal(self):
        master, slave = pty.openpty()
        try:
            server = self.run_server(["-console"] + self.home.args(), stdin=slave)
            server.wait_line(r"Trovix Server Initialization Completed$")
            os.write(master, b"a\x1b")
            self.assertEqual(server.wait_exit(), 0, server.output())
        finally:
            os.close(slave)
            os.close(master)

    # ---- Daemon ------------------------------------------------------------------------------------------

    def test_daemon_ready_only_when_the_port_listens(self):
        for abstract in (False, True):
            with self.subTest(abstract=abstract):
                notify = self.notify(abstract)
                connected = []

                def at_ready(message):
                    port = re.search(r"STATUS=Listening on port (\d+)", message)
                    if "READY=1" in message.split("\n") and port:
                        connected.append(can_connect(int(port.group(1))))

                server = self.run_server(self.home.args(), notify)
                notify.wait_for("READY=1", on_message=at_ready)
                self.assertEqual(connected, [True], notify.messages)
                server.proc.send_signal(signal.SIGTERM)
                notify.wait_for("STOPPING=1")
                self.assertEqual(server.wait_exit(), 0, server.output())

    def test_daemon_busy_port(self):
        notify = self.notify()
        with socket.socket() as busy:
            busy.bind(("0.0.0.0", 0))
            busy.listen()
            taken = busy.getsockname()[1]
            server = self.run_server(self.home.args(port=taken), notify)
            self.assertEqual(server.wait_exit(), 1, server.output())
        server.wait_line(r"^<3>Cannot start server on port - %d$" % taken, "err")
        self.assertNotIn("READY=1", "\n".join(notify.drain()))

    def test_damaged_user_configuration_runs_on_the_backup(self):
        first, _, _ = self.start_daemon()
        self.assertEqual(first.stop(), 0, first.output())
        # The previous version names a port of its own; the file itself is damaged.
        port = self.reserve_port()
        trovcfg.set_field(self.home.user_conf + ".bak", "ServerControlPort", port)
        with open(self.home.user_conf, "r+b") as f:
            f.seek(30)
            f.write(b"\xff\x00\xff\x00")
        server, _, listening = self.start_daemon(port=None)
        kept = server.wait_line(r"^<4>.*trovsrs\.cfg does not load .*it was kept as (\S+trovsrs\.cfg\.bad-\S+)$",
                                "err")
        server.wait_line(r"^<4>.*[Tt]he previous version \S+trovsrs\.cfg\.bak was loaded\.?$", "err")
        self.assertEqual(listening, port)
        self.assertTrue(os.path.exists(kept.group(1)), kept.group(1))
        self.assertEqual(server.stop(), 0, server.output())
        self.assertEqual(trovcfg.get_field(self.home.user_conf, "ServerControlPort"), str(port))

    def test_damaged_user_configuration_and_its_backup_are_named_on_every_line(self):
        first, _, _ = self.start_daemon()
        self.assertEqual(first.stop(), 0, first.output())
        for name in (self.home.user_conf, self.home.user_conf + ".bak"):
            with open(name, "wb") as f:
                f.write(b"not a configuration")
        server, _, _ = self.start_daemon()
        # One message of two lines, each with its priority for the journal, naming where both files went.
        server.wait_line(r"^<4>User configuration file is corrupted\. It was kept as \S+trovsrs\.cfg\.bad-\S+ "
                         r"and \S+trovsrs\.cfg\.bak\.bad-\S+\.$", "err")
        server.wait_line(r"^<4>Resetting the current user profile to the default configuration\.$", "err")
        self.assertEqual(server.stop(), 0, server.output())

    def test_sighup_restarts_onto_a_changed_port(self):
        first, _, _ = self.start_daemon()
        self.assertEqual(first.stop(), 0, first.output())
        port1, port2 = self.reserve_port(), self.reserve_port()
        trovcfg.set_field(self.home.user_conf, "ServerControlPort", port1)
        server, notify, listening = self.start_daemon(port=None)
        self.assertEqual(listening, port1)
        trovcfg.set_field(self.home.user_conf, "ServerControlPort", port2)
        notify.messages.clear()
        server.proc.send_signal(signal.SIGHUP)
        notify.wait_for("RELOADING=1")
        ready = self.wait_ready(server, notify)
        self.assertIn("STATUS=Listening on port %d" % port2, ready)
        server.wait_line(r"^<4>------------ SERVER RESTART COMMAND ------------$", "err")
        self.assertTrue(can_connect(port2))
        # The old port is given up by the restart; under the sanitizers on a loaded machine it once still
        # answered right after the new one did, so it has until the usual wait to go.
        deadline = time.monotonic() + WAIT
        while can_connect(port1) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(can_connect(port1), "port %d still answers after the restart" % port1)
        self.assertEqual(server.stop(), 0, server.output())


    def trovix(self, port, *words, password=None):
        """Runs the trovix beside the server program, as the server account unless a password file is given,
        in the installation's own client folders; (exit status, output)."""
        env = dict(self.home.env())
        env["XDG_CONFIG_HOME"] = os.path.join(self.home.root, "client")
        env["XDG_DATA_HOME"] = os.path.join(self.home.root, "client-data")
        program = os.path.join(os.path.dirname(PROGRAM), "trovix")
        run = subprocess.run([program] + list(words) + ["-host", "127.0.0.1", "-port", str(port),
                             "-password_file", password or os.path.join(self.home.state, "first-start-password")],
                             env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=WAIT)
        return run.returncode, run.stdout + run.stderr

    def users(self, port):
        code, out = self.trovix(port, "-server_show_users")
        self.assertEqual(code, 0, out)
        return sorted(re.findall(r"^\d+\s+(\S+)", out, re.M))

    def test_acknowledged_user_changes_outlive_a_kill_and_a_sighup(self):
        password = os.path.join(self.home.root, "user.pw")
        with open(os.open(password, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write("pass-of-a-user\n")
        server, _, port = self.start_daemon()
        for name in ("ann", "eve"):
            code, out = self.trovix(port, "-server_add_user", "-user_name", name, "-user_password_file", password,
                                    "-permissions", "all")
            self.assertEqual(code, 0, out)
        server.kill()
        server, notify, port = self.start_daemon()
        self.assertEqual(self.users(port), ["ann", "eve"], server.output())
        code, out = self.trovix(port, "-server_delete_user", "-user_name", "eve")
        self.assertEqual(code, 0, out)
        code, out = self.trovix(port, "-server_add_user", "-user_name", "bob", "-user_password_file", password)
        self.assertEqual(code, 0, out)
        notify.messages.clear()
        server.proc.send_signal(signal.SIGHUP)
        notify.wait_for("RELOADING=1")
        self.wait_ready(server, notify)
        # What the clients were told: eve is gone (and cannot log in), bob is there.
        self.assertEqual(self.users(port), ["ann", "bob"], server.output())
        code, out = self.trovix(port, "-server_status", "-user", "ann", password=password)
        self.assertEqual(code, 0, out)
        code, out = self.trovix(port, "-server_status", "-user", "eve", password=password)
        self.assertNotEqual(code, 0, out)
        self.assertEqual(server.stop(), 0, server.output())

    def test_sighup_with_a_damaged_file_keeps_the_running_configuration(self):
        first, _, _ = self.start_daemon()
        self.assertEqual(first.stop(), 0, first.output())
        port = self.reserve_port()
        trovcfg.set_field(self.home.user_conf, "ServerControlPort", port)
        server, notify, listening = self.start_daemon(port=None)
        self.assertEqual(listening, port)
        with open(self.home.user_conf, "r+b") as f:
            f.seek(30)
            f.write(b"\xff\x00\xff\x00")
        notify.messages.clear()
        server.proc.send_signal(signal.SIGHUP)
        self.assertIn("STATUS=Listening on port %d" % port, self.wait_ready(server, notify))
        kept = server.wait_line(r"^<4>.*the damaged file was kept as (\S+trovsrs\.cfg\.bad-\S+)$", "err")
        self.assertTrue(os.path.exists(kept.group(1)), kept.group(1))
        self.assertEqual(trovcfg.get_field(self.home.user_conf, "ServerControlPort"), str(port))
        self.assertEqual(server.stop(), 0, server.output())
        # The backup is a version the server wrote, not the damaged file.
        self.assertEqual(trovcfg.get_field(self.home.user_conf + ".bak", "ServerControlPort"), str(port))

    # ---- The server account's first-start password ----------------------------------------------------

    def test_first_start_password_is_written_once_and_never_shown(self):
        server, _ = self.start_console()
        named = server.wait_line(r"The server account (\S+) has a new password; it is in (\S+)$")
        path = os.path.join(self.home.state, "first-start-password")
        self.assertEqual(named.group(2), path)
        self.assertEqual(os.lstat(path).st_mode & 0o7777 | 0o100000, 0o100600)
        with open(path) as f:
            password = f.read()
        self.assertRegex(password, r"^[A-Za-z0-9]{24}\n$")
        self.assertEqual(server.stop(), 0, server.output())
        self.assertNotIn(password.strip(), server.output())
        # A second start leaves the file (and so the setting it names) as it was.
        second, _ = self.start_console()
        self.assertEqual(second.stop(), 0, second.output())
        self.assertNotIn("has a new password", second.output())
        with open(path) as f:
            self.assertEqual(f.read(), password)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: server_test.py <trovsrs> [unittest arguments]")
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
