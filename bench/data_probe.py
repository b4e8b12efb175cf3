#!/usr/bin/env python3
"""What a built trovsrs keeps of what it acknowledged, one build after the other in one run. Each build's
server runs as the daemon (so that SIGHUP restarts it) in a private installation, and every change is made
as a client makes it: commands and users with trovix, periodic jobs, space monitors, batch commands, shares
and custom rules with bench/data_probe_client (over the control protocol), the server options with the web
form. For every kind of stored state the probe counts the changes the server acknowledged and, after the
event, those it kept:

  kill -9          three changes of each kind, then kill -9 at once after the last answer; start again.
  SIGHUP           one change of one kind, then SIGHUP, for each kind; then one stored user deleted
                   (acknowledged) and SIGHUP: a deleted user that is listed again counts as not kept.
  missing key      two users with passwords, a clean stop, the key file removed, a start: whether it was
                   refused naming the key file (the row "start refused", 1 of 1 when it was); then the key
                   back and a start: the logins that still work (the server account's among them).
  full state folder
                   the state folder a 2 MiB tmpfs (needs root; skipped otherwise), filled up again before each
                   change, two changes of each kind; kill -9, the filler removed and a start. A change refused that is
                   kept counts as well (acknowledged 0, kept 1 is a fault too).
  two clients      two trovix clients add 20 commands each at the same time while the probe client adds 20
                   jobs; then kill -9 and a start.

    bench/data_probe.py [--client PATH] BUILD-DIR [BUILD-DIR...]

--client names the data_probe_client to use (it speaks the protocol of every build); by default the first
of the given builds that has one. Each line of the table: scenario, kind, acknowledged, kept, and "LOST"
where they differ. Takes about a minute per build; not part of the test run."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_probes import harness  # noqa: E402

KINDS = ("command", "user", "job", "monitor", "batch", "share", "rule", "options")
CLIENT_KINDS = ("job", "monitor", "batch", "share", "rule")
USER_PASSWORD = "Probe-Pass-4711"


class Installation:
    """One build's server in a private folder, run as the daemon with a readiness socket."""

    def __init__(self, build, client, state_mount=None):
        webserver, _ = harness(build)
        self.server_test = sys.modules["server_test"]
        self.webserver = webserver
        self.program = os.path.join(build, "bin", "trovsrs")
        self.trovix = os.path.join(build, "bin", "trovix")
        self.client = client
        self.server_test.PROGRAM = self.program
        self.home = self.server_test.Home()
        os.makedirs(self.home.state)
        self.state_mount = state_mount
        if state_mount:
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0700" % state_mount, "tmpfs",
                            self.home.state], check=True)
        self.server = None
        self.notify = None
        self.last_output = ""
        self.password = None
        self.user = None
        self.port = None
        self.web_port = None
        self.pins = os.path.join(self.home.root, "pins")
        self.password_file = os.path.join(self.home.root, "password")
        self.env = dict(os.environ)
        for name in ("TROVIX_PASSWORD", "TROVIX_USER_PASSWORD", "TROVIX_CONFIG_DIR", "NOTIFY_SOCKET"):
            self.env.pop(name, None)
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.home.root, "xdg-config")
        self.env["XDG_DATA_HOME"] = os.path.join(self.home.root, "xdg-data")

    # ---- The server ----------------------------------------------------------------------------------------

    def start(self):
        """True when the server started and is ready; False when it ended instead."""
        self.notify = self.server_test.Notify(self.home.root)
        self.server = self.server_test.Server(self.home.args(), env=self.home.env(self.notify))
        deadline = time.monotonic() + self.server_test.WAIT
        while True:
            try:
                self.notify.wait_for("READY=1", timeout=0.5)
                break
            except AssertionError:
                if self.server.proc.poll() is not None or time.monotonic() > deadline:
                    self.last_output = self.server.output()
                    self.server.kill()
                    self.server = None
                    self.notify.close()
                    return False
        self.read_ports()
        return True

    def read_ports(self, starts=1):
        # The readiness can come before the lines do: waits for the starts-th of each.
        deadline = time.monotonic() + self.server_test.WAIT
        while True:
            lines = "\n".join(self.server.lines["err"] + self.server.lines["out"])
            ports = re.findall(r"Server v\S+ Started on - \S+:(\d+)", lines)
            webs = re.findall(r"Web Interface Started on - \S+:(\d+)", lines)
            if len(ports) >= starts and len(webs) >= starts:
                break
            if time.monotonic() > deadline:
                raise AssertionError("no start lines; output:\n" + lines)
            time.sleep(0.05)
        self.port = int(ports[-1])
        self.web_port = int(webs[-1])
        named = re.search(r"The server account (\S+) has a new password; it is in (.+)$", lines, re.M)
        if named and self.password is None:
            self.user = named.group(1)
            with open(named.group(2).strip()) as f:
                self.password = f.read().strip()
            with open(os.open(self.password_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
                f.write(self.password)

    def output(self):
        return self.server.output() if self.server else ""

    def kill9(self):
        self.server.proc.send_signal(signal.SIGKILL)
        self.server.kill()
        self.server = None
        self.notify.close()

    def stop(self):
        code = self.server.stop()
        self.server = None
        self.notify.close()
        return code

    def hangup(self):
        """SIGHUP and the restart's readiness."""
        self.notify.messages.clear()
        self.server.proc.send_signal(signal.SIGHUP)
        self.notify.wait_for("READY=1")
        self.read_ports(starts=2)

    def close(self):
        if self.server:
            self.server.kill()
        if self.state_mount:
            subprocess.run(["umount", "-l", self.home.state])
        self.home.remove()

    # ---- Changes and what is stored ------------------------------------------------------------------------

    def run_trovix(self, *words, user=None, password_file=None):
        args = [self.trovix] + [str(w) for w in words] + ["-port", str(self.port), "-password_file",
                                                          password_file or self.password_file]
        if user:
            args += ["-user", user]
        return subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, env=self.env,
                              cwd=self.home.root, timeout=120)

    def run_client(self, action, kind, name):
        return subprocess.run([self.client, str(self.port), self.user, self.password_file, self.pins, action, kind,
                               name], stdin=subprocess.DEVNULL, capture_output=True, timeout=120)

    def web(self):
        web = self.webserver.WebServer.__new__(self.webserver.WebServer)
        web.port, web.user, web.password = self.web_port, self.user, self.password
        return web

    def options_form(self):
        web = self.web()
        _, _, sid, cookie = web.login()
        if not sid:
            return None
        _, _, body = web.request("GET", "/server_options?sid=" + sid, cookie=cookie)
        return web, sid, cookie, body.decode("utf-8", "replace")

    def add(self, kind, name):
        """True when the server acknowledged the change."""
        if kind == "command":
            return self.run_trovix("-server_add_command", name, "-dir", self.home.root, "-pattern",
                                   "*.txt").returncode == 0
        if kind == "user":
            path = os.path.join(self.home.root, "user-password")
            with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
                f.write(USER_PASSWORD)
            return self.run_trovix("-server_add_user", "-user_name", name, "-user_password_file",
                                   path).returncode == 0
        if kind == "options":
            form = self.options_form()
            if not form:
                return False
            web, sid, cookie, page = form
            token = re.search(r"name='token' value='([^']+)'", page).group(1)
            fields = [("token", token), ("max_report_files", name)]
            fields += [("advanced_option_%s" % k, k) for k in
                       re.findall(r"name='advanced_option_(\d+)' value='\d+' checked", page)]
            status, headers, _ = web.request("POST", "/server_options?sid=" + sid,
                                             body=urllib.parse.urlencode(fields), cookie=cookie)
            return status == 302 and "restart_server" in dict(headers).get("Location", "")
        return self.run_client("add", kind, name).returncode == 0

    def delete_user(self, name):
        return self.run_trovix("-server_delete_user", "-user_name", name).returncode == 0

    def stored(self, kind):
        """The probe's names of that kind the server holds now."""
        if kind == "command":
            out = self.run_trovix("-server_show_commands").stdout.decode("utf-8", "replace")
            return set(re.findall(r"\b(p-command-\d+|two-\w+-\d+)\b", out))
        if kind == "user":
            out = self.run_trovix("-server_show_users").stdout.decode("utf-8", "replace")
            return set(re.findall(r"\b(p-user-\d+)\b", out))
        if kind == "options":
            form = self.options_form()
            found = form and re.search(r"name='max_report_files' maxlength=10 value='(\d+)'", form[3])
            return {found.group(1)} if found else set()
        raise AssertionError(kind)

    def has(self, kind, name):
        if kind in ("command", "user", "options"):
            return name in self.stored(kind)
        out = self.run_client("has", kind, name)
        return out.returncode == 0 and out.stdout.strip() == b"yes"

    def logs_in(self, user, password):
        path = os.path.join(self.home.root, "login-" + user)
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write(password)
        return self.run_trovix("-server_status", user=user, password_file=path).returncode == 0


class Names:
    """Names no earlier change of the run used."""

    def __init__(self):
        self.count = 0

    def next(self, kind):
        self.count += 1
        if kind == "options":
            return str(1000 + self.count)
        return "p-%s-%d" % (kind, self.count)


def kept_count(inst, kind, names):
    return sum(1 for name in names if inst.has(kind, name))


def kill_after_each_kind(inst, names, rows):
    for kind in KINDS:
        acked = [n for n in (names.next(kind) for _ in range(3)) if inst.add(kind, n)]
        if kind == "options":
            acked = acked[-1:]  # one value is kept: the last one
        inst.kill9()
        if not inst.start():
            rows.append(("kill -9", kind, len(acked), "no start"))
            return False
        rows.append(("kill -9", kind, len(acked), kept_count(inst, kind, acked)))
    return True


def sighup(inst, names, rows):
    # One kind per restart: a save of another kind would store this one too.
    for kind in KINDS:
        name = names.next(kind)
        acked = [name] if inst.add(kind, name) else []
        inst.hangup()
        rows.append(("SIGHUP", kind, len(acked), kept_count(inst, kind, acked)))
    victim = names.next("user")
    inst.add("user", victim)
    inst.stop()
    inst.start()
    deleted = inst.delete_user(victim)
    inst.hangup()
    rows.append(("SIGHUP", "user deleted", 1 if deleted else 0,
                 (0 if inst.has("user", victim) else 1) if deleted else 0))


def missing_key(inst, names, rows):
    users = [names.next("user") for _ in range(2)]
    acked = [u for u in users if inst.add("user", u)]
    inst.stop()
    key = os.path.join(inst.home.state, "trovix.key")
    saved = os.path.join(inst.home.root, "trovix.key.saved")
    shutil.copy2(key, saved)
    os.unlink(key)
    started = inst.start()
    refused = not started and "The key file" in inst.last_output
    if started:
        inst.stop()
    shutil.copy2(saved, key)
    if not inst.start():
        rows.append(("missing key", "passwords", len(acked) + 1, "no start with the key back"))
        return
    kept = sum(1 for u in acked if inst.logs_in(u, USER_PASSWORD)) + (1 if inst.logs_in(inst.user, inst.password)
                                                                     else 0)
    rows.append(("missing key", "start refused", 1, 1 if refused else 0))
    rows.append(("missing key", "passwords", len(acked) + 1, kept))


def full_state_folder(build, client, rows):
    if os.geteuid() != 0:
        rows.append(("full state folder", "(skipped: needs root)", "-", "-"))
        return
    inst = Installation(build, client, state_mount="2m")
    try:
        if not inst.start():
            rows.append(("full state folder", "no start", "-", "-"))
            return
        filler = os.path.join(inst.home.state, "filler")
        names = Names()
        tried = {}
        for kind in KINDS:
            tried[kind] = []
            # Two changes, the folder topped up before each: whatever the server freed meanwhile (an older
            # backup it replaced) is taken again.
            for _ in range(2):
                fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
                try:
                    for size in (65536, 4096, 512, 1):
                        try:
                            while os.write(fd, b"\0" * size) > 0:
                                pass
                        except OSError:
                            pass
                finally:
                    os.close(fd)
                name = names.next(kind)
                tried[kind].append((name, inst.add(kind, name)))
        inst.kill9()
        os.unlink(filler)
        if not inst.start():
            rows.append(("full state folder", "no start after the filler went", "-", "-"))
            return
        for kind in KINDS:
            acked = sum(1 for _, ok in tried[kind] if ok)
            kept = sum(1 for name, _ in tried[kind] if inst.has(kind, name))
            if kind == "options":
                # One value is stored: the last acknowledged one (or, wrongly, a refused one).
                oks = [name for name, ok in tried[kind] if ok]
                acked = 1 if oks else 0
                if oks:
                    kept = 1 if inst.has(kind, oks[-1]) else 0
                else:
                    kept = 1 if any(inst.has(kind, name) for name, _ in tried[kind]) else 0
            rows.append(("full state folder", kind, acked, kept))
    finally:
        inst.close()


def two_clients(inst, names, rows):
    batches = {"a": [], "b": [], "job": []}
    lock = threading.Lock()

    def commands(tag):
        for k in range(20):
            name = "two-%s-%d" % (tag, k)
            if inst.add("command", name):
                with lock:
                    batches[tag].append(name)

    def jobs():
        for _ in range(20):
            name = names.next("job")
            if inst.add("job", name):
                with lock:
                    batches["job"].append(name)

    threads = [threading.Thread(target=commands, args=("a",)), threading.Thread(target=commands, args=("b",)),
               threading.Thread(target=jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    inst.kill9()
    inst.start()
    stored = inst.stored("command")
    acked = batches["a"] + batches["b"]
    rows.append(("two clients", "command", len(acked), sum(1 for n in acked if n in stored)))
    rows.append(("two clients", "job", len(batches["job"]), kept_count(inst, "job", batches["job"])))


def probe(build, client):
    rows = []
    names = Names()
    for scenario in (kill_after_each_kind, sighup, missing_key, two_clients):
        inst = Installation(build, client)
        try:
            if not inst.start():
                rows.append((scenario.__name__, "no start", "-", "-"))
                continue
            scenario(inst, names, rows)
        except Exception as e:  # a probe reports, it does not stop at the first fault
            rows.append((scenario.__name__, "error: %s" % str(e).splitlines()[0][:80], "-", "-"))
        finally:
            inst.close()
    try:
        full_state_folder(build, client, rows)
    except Exception as e:
        rows.append(("full state folder", "error: %s" % str(e).splitlines()[0][:80], "-", "-"))
    return rows


def main(argv):
    client = None
    builds = []
    for arg in argv[1:]:
        if arg.startswith("--client="):
            client = arg.split("=", 1)[1]
        else:
            builds.append(os.path.abspath(arg))
    if not builds:
        print(__doc__)
        return 2
    if not client:
        found = [os.path.join(b, "bin", "data_probe_client") for b in builds]
        found = [f for f in found if os.access(f, os.X_OK)]
        if not found:
            print("no data_probe_client in the builds given; name one with --client=PATH")
            return 2
        client = found[0]
    for build in builds:
        print("== %s" % build)
        print("%-18s %-22s %12s %6s" % ("scenario", "kind", "acknowledged", "kept"))
        for scenario, kind, acked, kept in probe(build, client):
            lost = "  LOST" if isinstance(acked, int) and isinstance(kept, int) and acked != kept else ""
            print("%-18s %-22s %12s %6s%s" % (scenario, kind, acked, kept, lost))
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
