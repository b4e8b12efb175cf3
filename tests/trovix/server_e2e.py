#!/usr/bin/python3
"""The built trovix against the built trovsrs on loopback, each in private folders: login and password
refusals, the command words over a generated tree, configuration export and import, users, and the
report words across two servers.
Usage: server_e2e.py <trovsrs> <trovix> [unittest arguments]"""

import glob
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "trovsrs"))
import trovcfg  # noqa: E402

TROVSRS = TROVIX = None
# Longest wait for anything that should happen soon, met with room to spare by a loaded two-core machine;
# a failure says what was missed.
WAIT = 60.0
STARTED = re.compile(r"Trovix Server v\S+ Started on - (\S+):(\d+)$")
CONNECTED = "Connected To: Trovix Server v"


def closed_port():
    """(socket, port): a loopback port where nothing listens while the socket is held. Bound without
    SO_REUSEADDR and never listening, so that no other program takes it and a connection is refused."""
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    return sock, sock.getsockname()[1]


class Server:
    """trovsrs as a daemon bound to 127.0.0.1 in its own folders; its log lines collected."""

    def __init__(self, root):
        self.etc = os.path.join(root, "etc")
        self.state = os.path.join(root, "state")
        os.makedirs(self.etc)
        env = dict(os.environ)
        env.pop("NOTIFY_SOCKET", None)
        self.lines = []
        self.cond = threading.Condition()
        self.proc = subprocess.Popen(
            [TROVSRS, "-conf_name", os.path.join(self.etc, "trovsr.cfg"), "-state_dir", self.state,
             "-control_port", "0", "-web_access_port", "0", "-bind_address", "127.0.0.1"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.port = int(self.wait_line(STARTED).group(2))
        self.password_file = os.path.join(self.state, "first-start-password")

    def _read(self):
        for raw in self.proc.stderr:
            with self.cond:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self.cond.notify_all()

    def wait_line(self, regex):
        deadline = time.monotonic() + WAIT
        with self.cond:
            while True:
                for line in self.lines:
                    match = regex.search(line)
                    if match:
                        return match
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    raise AssertionError("trovsrs: no line matching %r; got:\n%s" % (regex.pattern, "\n".join(self.lines)))
                self.cond.wait(min(left, 0.2))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("trovsrs did not stop within %.0f s" % WAIT)
        self.reader.join(WAIT)
        self.proc.stderr.close()
        return code


class E2ETest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="trovix-e2e-")
        self.servers = []
        # trovix's own configuration: private XDG folders (its pin file and user configuration).
        self.env = dict(os.environ)
        for name in ("TROVIX_PASSWORD", "TROVIX_USER_PASSWORD", "TROVIX_SHARE_PASSWORD", "TROVIX_CONFIG_DIR"):
            self.env.pop(name, None)
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.root, "xdg-config")
        self.env["XDG_DATA_HOME"] = os.path.join(self.root, "xdg-data")

    def tearDown(self):
        for server in self.servers:
            if server.proc.poll() is None:
                server.proc.kill()
                server.proc.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def server(self, name="server"):
        server = Server(os.path.join(self.root, name))
        self.servers.append(server)
        return server

    def trovix(self, *args, env=None, timeout=120):
        """(exit code, standard output, standard error) of one run."""
        full = dict(self.env)
        full.update(env or {})
        proc = subprocess.run([TROVIX] + [str(a) for a in args], stdin=subprocess.DEVNULL, capture_output=True,
                              env=full, cwd=self.root, timeout=timeout)
        return proc.returncode, proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace")

    def on(self, server, *args, password_file=None, user=None, **kw):
        """trovix with a server word, logged in as the server account (or as user with its file)."""
        words = list(args) + ["-port", server.port, "-password_file", password_file or server.password_file]
        if user:
            words += ["-user", user]
        return self.trovix(*words, **kw)

    def ok(self, server, *args, **kw):
        code, out, err = self.on(server, *args, **kw)
        self.assertEqual(code, 0, "%s\n%s\n%s" % (" ".join(map(str, args)), out, err))
        return out

    def private_file(self, name, text, mode=0o600):
        path = os.path.join(self.root, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def tree(self, name="tree"):
        """A small tree: .log files at three depths among other files."""
        top = os.path.join(self.root, name)
        for folder in ("", "a", "a/b", "c"):
            os.makedirs(os.path.join(top, folder), exist_ok=True)
            for leaf in ("one.log", "two.txt", "three.log.gz", "four.log"):
                with open(os.path.join(top, folder, leaf), "w") as f:
                    f.write(folder + leaf)
        return top

    def slow_tree(self):
        """A tree whose files take long to hash: sparse files, large but taking no disk."""
        top = os.path.join(self.root, "slow")
        os.makedirs(top)
        for k in range(64):
            with open(os.path.join(top, "big%02d.bin" % k), "wb") as f:
                f.truncate(1 << 30)
        return top

    def wait_status(self, server, command, word):
        deadline = time.monotonic() + WAIT
        while True:
            out = self.ok(server, "-server_command_status", command)
            if "%s - command is - %s\n" % (command, word) in out:
                return
            if time.monotonic() > deadline:
                raise AssertionError("%s did not become %s; last:\n%s" % (command, word, out))
            time.sleep(0.1)

    def result_lines(self, out):
        start = out.find("\nSearch Results:\n\n")
        if start < 0:
            return []
        lines = []
        for line in out[start + len("\nSearch Results:\n\n"):].split("\n"):
            if not line:
                break
            lines.append(line)
        return lines

    # ---- login and refusals ------------------------------------------------------------------------------

    def test_login_and_refusals_before_connecting(self):
        server = self.server()
        wrong = self.private_file("wrong", "not the password\n")
        code, out, err = self.on(server, "-server_show_commands", password_file=wrong)
        self.assertEqual(code, 1)
        self.assertIn("Trovix Server authentication failed.", err)
        self.assertIn("Please, login with a valid user name and password.", err)
        self.assertNotIn(CONNECTED, out)

        closed, port = closed_port()
        self.addCleanup(closed.close)
        shared = self.private_file("shared", "whatever\n", 0o640)
        mine = self.private_file("mine", "whatever\n")
        cases = [
            (["-server_show_commands", "-password", "secret"], "A password is never taken on the command line"),
            (["-server_show_commands", "-password_file", shared], "must be yours and readable by you alone"),
            (["-server_start_command"], "Command name is missing."),
            (["-server_add_command", "C", "-password_file", mine], "No input directories specified."),
            (["-server_delete_report", "-password_file", mine], "Please specify the report ID."),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                code, out, err = self.trovix(*(args + ["-port", port]))
                self.assertEqual(code, 1, out + err)
                self.assertIn(text, out + err)
                self.assertNotIn("Cannot connect", out + err)
        # The port is closed indeed: a word that gets as far as connecting says so.
        code, out, err = self.trovix("-server_show_commands", "-port", port, "-password_file", mine)
        self.assertEqual(code, 1)
        self.assertIn("Cannot connect to Trovix Server @ localhost:%d" % port, err)

    # ---- commands ----------------------------------------------------------------------------------------

    def test_command_words(self):
        server = self.server()
        tree = self.tree()
        out = self.ok(server, "-server_add_command", "C", "-dir", tree, "-pattern", "*.log")
        self.assertIn("C - command added.\n", out)
        out = self.ok(server, "-server_show_commands")
        self.assertRegex(out, r"1 File Search Command:\n\n1? *\S* *C +\S+")
        out = self.ok(server, "-server_execute_command", "C")
        self.assertIn("C - command started.\n\nPlease Wait, Operation in Progress ... Ok.\n\n", out)
        found = subprocess.run(["find", tree, "-name", "*.log"], capture_output=True, text=True, check=True)
        self.assertEqual(sorted(self.result_lines(out)), sorted(found.stdout.split()))
        self.assertIn("C - command is - Ready\n", self.ok(server, "-server_command_status", "C"))

        # A long search: hashes of large sparse files.
        slow = self.slow_tree()
        self.ok(server, "-server_add_command", "L", "-dir", slow, "-md5", "0" * 32)
        self.assertIn("L - command started.", self.ok(server, "-server_start_command", "L"))
        self.wait_status(server, "L", "Active")
        code, _, err = self.on(server, "-server_start_command", "L")
        self.assertEqual(code, 1)
        self.assertIn("L - command is already running.\n", err)
        self.assertIn("L - command paused.", self.ok(server, "-server_pause_command", "L"))
        self.wait_status(server, "L", "Paused")
        self.assertIn("L - command resumed.", self.ok(server, "-server_resume_command", "L"))
        self.wait_status(server, "L", "Active")
        code, out, err = self.on(server, "-server_delete_all_commands")
        self.assertEqual(code, 0, out + err)
        self.assertRegex(err, r"L +- cannot delete active command\.\n")
        self.assertRegex(out, r"C +- command deleted\n")
        self.assertIn("L - command stopped.", self.ok(server, "-server_stop_command", "L"))
        deadline = time.monotonic() + WAIT
        while "command is - Active" in self.ok(server, "-server_command_status", "L"):
            self.assertLess(time.monotonic(), deadline, "the stopped search still runs")
            time.sleep(0.1)

    def test_searches_with_errors_and_without_results(self):
        server = self.server()
        tree = self.tree()
        missing = os.path.join(self.root, "missing")
        self.ok(server, "-server_add_command", "E", "-dir", tree, missing, "-pattern", "*.log")
        self.ok(server, "-server_add_command", "N", "-dir", tree, "-pattern", "*.none")
        # A search that could not read one of its folders: what it found, why it is not complete, exit 1.
        code, out, err = self.on(server, "-server_execute_command", "E")
        self.assertEqual(code, 1, out + err)
        self.assertIn("Please Wait, Operation in Progress ... Completed with errors.\n\n", out)
        self.assertRegex(err, r"\nProcess Errors \(1\):\n")
        self.assertIn(missing, err)
        self.assertNotIn("Process Errors", out)
        found = subprocess.run(["find", tree, "-name", "*.log"], capture_output=True, text=True, check=True)
        self.assertEqual(sorted(self.result_lines(out)), sorted(found.stdout.split()))
        self.assertNotIn("Cannot get command", out + err)
        # A search that ran well and found nothing is an answer.
        code, out, err = self.on(server, "-server_execute_command", "N")
        self.assertEqual(code, 0, out + err)
        self.assertIn("Please Wait, Operation in Progress ... Ok.\n", out)
        self.assertIn("\nNo results.\n", out)
        self.assertNotIn("Cannot get command", out + err)

    def test_pending_commands(self):
        server = self.server()
        slow = self.slow_tree()
        # One command more than the server runs at once (two by default): the last one waits.
        for name in ("L1", "L2", "L3"):
            self.ok(server, "-server_add_command", name, "-dir", slow, "-md5", "0" * 32)
        self.ok(server, "-server_start_all_commands")
        self.wait_status(server, "L3", "Pending")
        self.assertRegex(self.ok(server, "-server_show_commands"), r"L3 +Pending")
        code, _, err = self.on(server, "-server_start_command", "L3")
        self.assertEqual(code, 1)
        self.assertIn("L3 - command is pending", err)
        # Stopping a waiting command cancels it: it does not start once a slot is free.
        self.assertIn("L3 - command stopped.", self.ok(server, "-server_stop_command", "L3"))
        self.wait_status(server, "L3", "Canceled")
        self.ok(server, "-server_stop_command", "L1")
        # Stop-all takes the waiting ones too, and starts none of them in a slot it frees meanwhile.
        self.ok(server, "-server_start_command", "L1")
        self.ok(server, "-server_start_command", "L3")
        self.wait_status(server, "L3", "Pending")
        with server.cond:
            before = len(server.lines)
        out = self.ok(server, "-server_stop_all_commands")
        self.assertRegex(out, r"L1 +- command stopped\n")
        self.assertRegex(out, r"L3 +- command stopped\n")
        self.wait_status(server, "L3", "Canceled")
        for name in ("L1", "L2"):
            # A stopped search ends once its threads have seen the stop: on a loaded machine, a moment later.
            deadline = time.monotonic() + WAIT
            while re.search(r"command is - (Active|Pending)", self.ok(server, "-server_command_status", name)):
                self.assertLess(time.monotonic(), deadline, "%s still runs after the stop" % name)
                time.sleep(0.1)
        with server.cond:
            started = [line for line in server.lines[before:] if "start command" in line]
        self.assertEqual(started, [])

    # ---- configuration -----------------------------------------------------------------------------------

    def test_config_export_and_import(self):
        server = self.server()
        self.ok(server, "-server_add_command", "Kept", "-dir", self.tree(), "-pattern", "*.log")
        before = self.ok(server, "-server_show_commands")
        exported = os.path.join(self.root, "server.cfg")
        out = self.ok(server, "-server_export_config", exported)
        self.assertIn("Trovix configuration exported to - %s\n" % exported, out)
        self.assertEqual(os.stat(exported).st_mode & 0o777, 0o600)
        self.ok(server, "-server_delete_all_commands")
        out = self.ok(server, "-server_import_config", exported)
        self.assertIn("Trovix configuration imported from - %s\n" % exported, out)
        # The same command under an id this server never handed out, so no copy read before meets it.
        after = self.ok(server, "-server_show_commands")
        ids = lambda listing: re.findall(r"^(\d+) +Kept ", listing, re.M)
        self.assertEqual(len(ids(before)), 1)
        self.assertEqual(len(ids(after)), 1)
        self.assertNotEqual(ids(before), ids(after))
        unnumbered = lambda listing: re.sub(r"^\d+ ", "N ", listing, flags=re.M)
        self.assertEqual(unnumbered(before), unnumbered(after))

        # Files of another type or product are refused and leave a running search running.
        self.ok(server, "-server_add_command", "L", "-dir", self.slow_tree(), "-md5", "0" * 32)
        self.ok(server, "-server_start_command", "L")
        self.wait_status(server, "L", "Active")
        file_type, root = trovcfg.load(exported)
        wrong_type = os.path.join(self.root, "index.cfg")
        trovcfg.save(wrong_type, 1017, root)
        wrong_product = os.path.join(self.root, "tool.cfg")
        shutil.copy(exported, wrong_product)
        trovcfg.set_field(wrong_product, "ProductType", 128)
        for path, text in ((wrong_type, "(file type mismatch)"), (wrong_product, "(product type mismatch)")):
            with self.subTest(path=path):
                code, _, err = self.on(server, "-server_import_config", path)
                self.assertEqual(code, 1)
                self.assertIn("The specified configuration file is invalid %s - %s\n" % (text, path), err)
                self.assertIn("L - command is - Active\n", self.ok(server, "-server_command_status", "L"))
        self.ok(server, "-server_stop_command", "L")

    # ---- users -------------------------------------------------------------------------------------------

    def test_users(self):
        server = self.server()
        self.ok(server, "-server_add_command", "C", "-dir", self.tree(), "-pattern", "*.log")
        out = self.ok(server, "-server_add_user", "-user_name", "reader", env={"TROVIX_USER_PASSWORD": "reader pass"})
        self.assertIn("User 'reader' added.\n", out)
        self.assertIn("reader", self.ok(server, "-server_show_users"))
        reader = self.private_file("reader", "reader pass\n")
        self.ok(server, "-server_show_reports", user="reader", password_file=reader)
        # A refusal names the permission that is missing, on the client and in the server's log.
        for args, permission in ((["-server_start_command", "C"], "Run Commands"),
                                 (["-server_delete_report", "-id", "1"], "Delete Reports"),
                                 (["-server_add_user", "-user_name", "x"], "Manage Users")):
            with self.subTest(args=args):
                code, out, err = self.on(server, *args, user="reader", password_file=reader,
                                         env={"TROVIX_USER_PASSWORD": "x pass"})
                self.assertEqual(code, 1, out + err)
                self.assertIn("Permission to '%s' has been denied.\n" % permission, err)
                server.wait_line(re.compile(re.escape("Permission to '%s' has been denied." % permission)))
        # The server's reason is the whole answer: said once, not followed by a vaguer line of the client's.
        err = self.on(server, "-server_start_command", "C", user="reader", password_file=reader)[2]
        self.assertEqual(err.count("Permission to 'Run Commands' has been denied.\n"), 1, err)
        self.assertNotIn("Cannot start command - C\n", err)
        self.assertIn("User 'reader' deleted.\n", self.ok(server, "-server_delete_user", "-user_name", "reader"))
        code, _, err = self.on(server, "-server_show_reports", user="reader", password_file=reader)
        self.assertEqual(code, 1)
        self.assertIn("Trovix Server authentication failed.", err)

    # ---- reports -----------------------------------------------------------------------------------------

    def test_report_words(self):
        first = self.server("first")
        tree = self.tree()
        self.ok(first, "-server_add_command", "C", "-dir", tree, "-pattern", "*.log")
        self.run_spaced(first, "C", 3)
        out = self.ok(first, "-server_show_reports")
        self.assertNotIn("No file search reports", out)
        exported = os.path.join(self.root, "exported")
        os.mkdir(exported)
        out = self.ok(first, "-server_export_reports", "-reports_dir", exported)
        self.assertIn("3 - File Search Reports (TROV)\n\n", out)
        files = sorted(os.listdir(exported))
        self.assertEqual(len(files), 3, files)
        for name in files:
            self.assertRegex(name, r"^trovix_report_\d{6}\.qvr$")
        # A second export into the same folder takes new names and leaves the first files as they were.
        before = {name: os.stat(os.path.join(exported, name)).st_ino for name in files}
        marker = os.path.join(exported, files[0])
        with open(marker, "ab") as f:
            f.write(b"kept")
        kept = open(marker, "rb").read()
        self.ok(first, "-server_export_reports", "-reports_dir", exported)
        again = sorted(os.listdir(exported))
        self.assertEqual(len(again), 6, again)
        for name in files:
            self.assertEqual(os.stat(os.path.join(exported, name)).st_ino, before[name])
        self.assertEqual(open(marker, "rb").read(), kept)
        for name in set(again) - set(files):
            self.assertRegex(name, r"^trovix_report_\d{6}-1\.qvr$")
            os.unlink(os.path.join(exported, name))
        with open(marker, "rb+") as f:
            f.truncate(len(kept) - 4)

        second = self.server("second")
        out = self.ok(second, "-server_import_reports", "-reports_dir", exported)
        self.assertEqual(out.count("... OK - "), 3, out)
        out = self.ok(second, "-server_import_reports", "-reports_dir", exported)
        self.assertEqual(out.count("... Already Exists (report "), 3, out)

        report_id = int(re.search(r"trovix_report_(\d{6})", files[0]).group(1))
        out = self.ok(first, "-server_delete_report", "-id", report_id)
        self.assertIn("File search report %d deleted.\n" % report_id, out)
        # Once deleted, the report is no more: deleting it again says so.
        code, out, err = self.on(first, "-server_delete_report", "-id", report_id)
        self.assertEqual(code, 1, out + err)
        self.assertIn("File search report %d does not exist.\n" % report_id, err)
        self.assertNotIn("deleted", out)
        archive = os.path.join(self.root, "archive")
        os.mkdir(archive)
        self.ok(first, "-server_archive_old_reports", "-reports_dir", archive)
        self.assertTrue(os.listdir(archive), "the old report was archived")
        self.ok(first, "-server_delete_old_reports")
        self.ok(second, "-server_archive_all_reports", "-reports_dir", archive)
        self.ok(second, "-server_delete_all_reports")
        self.assertIn("No file search reports to show.\n", self.ok(second, "-server_show_reports"))

    def run_spaced(self, server, command, runs):
        """Runs of a command, each starting in a second later than the one in which the run before it
        ended (a report is known by its date and time to the second)."""
        last = None
        for _ in range(runs):
            deadline = time.monotonic() + WAIT
            while int(time.time()) == last:
                self.assertLess(time.monotonic(), deadline, "the clock does not move")
                time.sleep(0.05)
            self.ok(server, "-server_execute_command", command)
            last = int(time.time())

    def stored_reports(self, server):
        """[(id, "date time", command)] of -server_show_reports, in the server's order."""
        out = self.ok(server, "-server_show_reports")
        return [(int(m.group(1)), m.group(2), m.group(3))
                for m in re.finditer(r"^(\d+)\s+(\S+ \S+) (\S+)", out, re.M)]

    def test_old_reports_are_named_before_they_go(self):
        server = self.server()
        tree = self.tree()
        self.ok(server, "-server_add_command", "C", "-dir", tree, "-pattern", "*.log")
        self.ok(server, "-server_add_command", "D", "-dir", tree, "-pattern", "*.txt")
        self.run_spaced(server, "C", 3)
        self.ok(server, "-server_execute_command", "D")
        reports = self.stored_reports(server)
        self.assertEqual([command for _, _, command in reports], ["C", "C", "C", "D"], reports)
        (c1, c1_when, _), (c2, c2_when, _), (c3, c3_when, _), (d, _, _) = reports

        def line(report_id, when, command):
            return re.compile(r"^  %d\s+%s  %s \(\S+\)$" % (report_id, re.escape(when), command), re.M)

        # The oldest report's file is gone from the server: it is named with the server's reason and
        # stays stored, and the old report after it is still archived.
        os.unlink(glob.glob(os.path.join(server.state, "**", "report_%06d.qvr" % c1), recursive=True)[0])
        archive = os.path.join(self.root, "archive")
        os.mkdir(archive)
        code, out, err = self.on(server, "-server_archive_old_reports", "-reports_dir", archive)
        self.assertEqual(code, 1, out + err)
        # Before anything goes: what "old" takes, and the newest report of the command that stays.
        taken, _, kept = out.partition("Kept, the newest report of each of these commands:\n")
        self.assertIn("2 old file search reports to archive (each has a newer report of the same search "
                      "command):\n", taken)
        self.assertEqual(len(re.findall("^  ", taken, re.M)), 2, taken)
        self.assertRegex(taken, line(c1, c1_when, "C"))
        self.assertRegex(taken, line(c2, c2_when, "C"))
        # Nothing is taken from D: its report is not listed.
        self.assertEqual(len(re.findall("^  ", kept, re.M)), 1, kept)
        self.assertRegex(kept, line(c3, c3_when, "C"))
        self.assertIn("Cannot download report %d: the server could not read its file (missing or unreadable).\n"
                      % c1, err)
        self.assertNotIn("local file", err)
        self.assertIn("1 of 2 reports could not be archived; they stay in the store.\n", err)
        self.assertEqual(os.listdir(archive), ["trovix_report_%06d.qvr" % c2])
        self.assertEqual([r[0] for r in self.stored_reports(server)], [c1, c3, d])

        out = self.ok(server, "-server_delete_old_reports")
        self.assertIn("1 old file search report to delete (each has a newer report of the same search "
                      "command):\n", out)
        self.assertRegex(out, line(c1, c1_when, "C"))
        self.assertRegex(out.partition("Kept,")[2], line(c3, c3_when, "C"))
        self.assertEqual([r[0] for r in self.stored_reports(server)], [c3, d])
        out = self.ok(server, "-server_delete_old_reports")
        self.assertTrue(out.endswith("\nNo old file search reports to delete.\n"), out)
        self.assertNotIn("Kept,", out)

    def test_damaged_report_files(self):
        server = self.server()
        self.ok(server, "-server_add_command", "C", "-dir", self.tree(), "-pattern", "*.log")
        self.run_spaced(server, "C", 2)
        stored = sorted(glob.glob(os.path.join(server.state, "**", "report_*.qvr"), recursive=True))
        self.assertEqual(len(stored), 2, stored)
        damaged_id = int(re.search(r"report_(\d+)\.qvr$", stored[0]).group(1))
        with open(stored[0], "r+b") as f:
            f.seek(os.path.getsize(stored[0]) // 2)
            byte = f.read(1)
            f.seek(-1, os.SEEK_CUR)
            f.write(bytes([byte[0] ^ 0x40]))
        # The damaged report is named with its reason; the good one is still exported; the run fails.
        exported = os.path.join(self.root, "exported")
        os.mkdir(exported)
        code, out, err = self.on(server, "-server_export_reports", "-reports_dir", exported)
        self.assertEqual(code, 1, out + err)
        self.assertIn("Cannot access report - %d: bad checksum, the file is damaged\n" % damaged_id, err)
        self.assertIn("1 of 2 reports could not be exported.\n", err)
        self.assertEqual(out.count("... OK - "), 1, out)
        self.assertEqual(len(os.listdir(exported)), 1)
        # An empty file among the files to import is refused with its reason; the good one is imported.
        open(os.path.join(exported, "a-empty.qvr"), "wb").close()
        second = self.server("second")
        code, out, err = self.on(second, "-server_import_reports", "-reports_dir", exported)
        self.assertEqual(code, 1, out + err)
        self.assertIn("Cannot load report file - %s: not a report file\n" % os.path.join(exported, "a-empty.qvr"),
                      err)
        self.assertEqual(out.count("... OK - "), 1, out)
        # Archiving checks each report as the import does: the damaged one is named, stays in the
        # store and leaves no copy; the good one is archived; the run fails.
        archived = os.path.join(self.root, "archived")
        os.mkdir(archived)
        code, out, err = self.on(server, "-server_archive_all_reports", "-reports_dir", archived)
        self.assertEqual(code, 1, out + err)
        self.assertIn("Cannot archive report - %d: bad checksum, the file is damaged\n" % damaged_id, err)
        self.assertIn("1 of 2 reports could not be archived; they stay in the store.\n", err)
        self.assertNotIn("Successfully", out)
        self.assertEqual(len(os.listdir(archived)), 1)
        self.assertTrue(os.path.exists(stored[0]), "the damaged report stays in the store")
        self.assertFalse(os.path.exists(stored[1]), "the good report left the store")


if __name__ == "__main__":
    TROVSRS, TROVIX = (os.path.abspath(p) for p in sys.argv[1:3])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
