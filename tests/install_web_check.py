#!/usr/bin/python3
"""The server installed under a prefix serves its web files from <prefix>/share/trovix/httpd/resources with
the source tree out of reach (hidden below an empty file system in a mount namespace of its own, where the
system allows one): its style sheet, script and icon are the installed ones, byte for byte.
Usage: install_web_check.py <prefix> <source tree>"""

import http.client
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "trovsrs"))
import server_test  # noqa: E402

WEB_STARTED = r"Web Interface Started on - \S+:(\d+)$"


def main(prefix, source):
    resources = os.path.join(prefix, "share/trovix/httpd/resources")
    # The installed style sheet differs from the source tree's: a file served from there would show.
    with open(os.path.join(resources, "trovix.css"), "a") as f:
        f.write("\n/* installed copy */\n")
    private = tempfile.mkdtemp(dir=prefix)
    words = [os.path.join(prefix, "sbin/trovsrs"), "-console", "-conf_name", os.path.join(private, "trovsr.cfg"),
             "-state_dir", os.path.join(private, "state"), "-control_port", "0", "-web_access_port", "0"]
    hidden = subprocess.run(["unshare", "-rm", "true"], capture_output=True).returncode == 0
    if hidden:
        server_test.PROGRAM = "unshare"
        args = ["-rm", "sh", "-c", 'mount -t tmpfs none "$0" && exec "$@"', source] + words
    else:
        server_test.PROGRAM = words[0]
        args = words[1:]
    env = dict(os.environ)
    env.pop("NOTIFY_SOCKET", None)
    server = server_test.Server(args, env=env, stdin=subprocess.PIPE)
    try:
        port = int(server.wait_line(WEB_STARTED).group(1))
        for target, name in (("/resources/trovix.css", "trovix.css"), ("/resources/trovix.js", "trovix.js"),
                             ("/favicon.ico", "favicon.ico")):
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=server_test.WAIT)
            connection.request("GET", target)
            answer = connection.getresponse()
            body = answer.read()
            connection.close()
            with open(os.path.join(resources, name), "rb") as f:
                installed = f.read()
            if answer.status != 200 or body != installed:
                print("%s answered %d, %s the installed file (source tree %s)\n%s" % (
                    target, answer.status, "not" if body != installed else "as", "hidden" if hidden else "present",
                    server.output()), file=sys.stderr)
                return 1
    finally:
        server.stop()
    print("installed web files served from %s (source tree %s)" % (resources, "hidden" if hidden else "present"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
