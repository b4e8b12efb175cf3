"""Drives a running WebServer through the built trovix command-line program (found beside trovsrs): adds
search commands over the control port, logged in as the server account."""

import os
import re
import subprocess

import server_test

STARTED = r"Trovix Server v\S+ Started on - (\S+):(\d+)$"


class TrovixCli:
    def __init__(self, web):
        self.web = web
        self.program = os.path.join(os.path.dirname(os.path.abspath(server_test.PROGRAM)), "trovix")
        if not os.access(self.program, os.X_OK):
            raise AssertionError("trovix is missing beside trovsrs: %s" % self.program)
        self.port = int(web.server.wait_line(STARTED).group(2))
        self.home = os.path.join(web.root, "trovix-home")
        os.makedirs(self.home, exist_ok=True)
        self.password_file = os.path.join(self.home, "password")
        with open(os.open(self.password_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write(web.password)
        self.env = dict(os.environ)
        for name in ("TROVIX_PASSWORD", "TROVIX_USER_PASSWORD", "TROVIX_SHARE_PASSWORD", "TROVIX_CONFIG_DIR"):
            self.env.pop(name, None)
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.home, "config")
        self.env["XDG_DATA_HOME"] = os.path.join(self.home, "data")

    def run(self, *words):
        """Standard output of one run; fails on a non-zero exit."""
        args = [self.program] + [str(w) for w in words] + ["-port", str(self.port), "-password_file",
                                                            self.password_file]
        proc = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, env=self.env, cwd=self.home,
                              timeout=server_test.WAIT)
        out = proc.stdout.decode("utf-8", "replace")
        if proc.returncode != 0:
            raise AssertionError("trovix %s: exit %d\n%s%s" % (" ".join(args[1:]), proc.returncode, out,
                                                              proc.stderr.decode("utf-8", "replace")))
        return out

    def add_command(self, name, folder, *rule):
        """A command over folder with the rule words (default: every "*.txt")."""
        out = self.run("-server_add_command", name, "-dir", folder, *(rule or ("-pattern", "*.txt")))
        if not re.search(re.escape(name) + " - command added", out):
            raise AssertionError("trovix did not add %s: %s" % (name, out))
