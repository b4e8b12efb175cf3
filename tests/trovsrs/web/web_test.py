#!/usr/bin/python3
"""The web interface of the built trovsrs on loopback: the login, the cookie, every route with a session,
the security headers, the error count of the menu and the logout.
Usage: web_test.py <path of trovsrs> <static files folder> [unittest arguments]"""

import html
import http.client
import os
import re
import shutil
import ssl
import subprocess
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webserver  # noqa: E402  (makes server_test importable)
import trovix_cli  # noqa: E402

PROGRAM = None


class WebTest(unittest.TestCase):
    def setUp(self):
        self.web = webserver.WebServer(PROGRAM)

    def tearDown(self):
        self.web.close()

    def assertSecurityHeaders(self, headers, what):
        names = {name for name, _ in headers}
        for header in webserver.SECURITY_HEADERS:
            self.assertIn(header, names, what)

    def test_login_every_route_and_logout(self):
        self.web.start()
        status, headers, body = self.web.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertIn(b"href='login'>Login</a>", body)
        self.assertNotIn(b"header_menu", body)
        self.assertSecurityHeaders(headers, "/")

        status, headers, sid, cookie = self.web.login()
        self.assertEqual(status, 302)
        self.assertIsNotNone(sid, headers)
        set_cookie = [value for name, value in headers if name.lower() == "set-cookie"]
        self.assertEqual(set_cookie, ["trovix_sid=%s; HttpOnly; SameSite=Strict; Path=/" % sid])

        for route in webserver.ROUTES + ["logout"]:
            target = "/%s?sid=%s%s" % (route, sid, webserver.ROUTE_IDS)
            status, headers, body = self.web.request("GET", target, cookie=cookie)
            self.assertLess(status, 500, route)
            self.assertSecurityHeaders(headers, route)
            self.assertNotIn(webserver.HOSTILE.encode(), body, route)
            if route in webserver.XML_ROUTES:
                # A poll for an id that names nothing has no reply; the list always has one.
                self.assertIn(status, (200, 404), route)
                if status == 200:
                    self.assertTrue(body.startswith(b"<?xml "), route)
                continue
            # The ids name no command or report here: those pages answer 404, with the frame.
            expected = 404 if route in webserver.NOT_FOUND_ROUTES else 403 if route in webserver.TOKEN_ROUTES else 200
            self.assertEqual(status, expected, route)
            if route != "login":
                self.assertIn(b"header_menu", body, route)
        # The link alone, or the cookie alone, is no session.
        self.assertIn(b"Session ID is invalid.", self.web.request("GET", "/help?sid=" + sid)[2])
        self.assertIn(b"Session ID is missing.", self.web.request("GET", "/help", cookie=cookie)[2])

        # Logout: the header's form posts the token; the old link and cookie are refused after it.
        page = self.web.request("GET", "/help?sid=" + sid, cookie=cookie)[2].decode()
        token = re.search(r"action='/logout\?sid=([0-9a-f]{32})'><input type=hidden name='token' value='([0-9a-f]{64})'",
                          page)
        self.assertIsNotNone(token, page)
        status, headers, _ = self.web.request("POST", "/logout?sid=" + sid, cookie=cookie,
                                              body=urllib.parse.urlencode({"token": token.group(2)}))
        self.assertEqual((status, dict(headers).get("Location")), (302, "/"))
        self.assertIn(b"Session ID is invalid.", self.web.request("GET", "/help?sid=" + sid, cookie=cookie)[2])
        self.assertEqual(self.web.stop(), 0)

    def test_wrong_logins_and_the_lock_out(self):
        self.web.start()
        for _ in range(5):
            status, _, sid, _ = self.web.login(password="not the password")
            self.assertEqual((status, sid), (200, None))
        status, _, sid, _ = self.web.login()
        self.assertEqual((status, sid), (429, None))
        output = self.web.server.output()
        self.assertIn('failed web login of user "%s" from 127.0.0.1' % self.web.user, output)
        self.assertNotIn("not the password", output)
        self.assertEqual(self.web.stop(), 0)

    @unittest.skipUnless(os.geteuid() == 0, "another local user takes root to become")
    def test_another_local_user_locks_only_itself_out(self):
        """Another user of the server machine guessing from any loopback address locks itself out, not the
        owner's web and trovix logins from the machine."""
        self.web.start()
        cli = trovix_cli.TrovixCli(self.web)
        guesses = """
import http.client, sys, urllib.parse
statuses = []
for k in range(6):
    c = http.client.HTTPConnection("127.0.0.1", %d, timeout=60, source_address=("127.0.0.%%d" %% (5 + k), 0))
    c.request("POST", "/login", body=urllib.parse.urlencode({"username": %r, "password": "not the password"}),
              headers={"Content-Type": "application/x-www-form-urlencoded"})
    statuses.append(c.getresponse().status)
    c.close()
print(statuses)
""" % (self.web.port, self.web.user)
        other = subprocess.run([sys.executable, "-c", guesses], capture_output=True, timeout=120, user=65534,
                               group=65534, extra_groups=[], cwd="/")
        self.assertEqual(other.stdout.decode().strip(), "[200, 200, 200, 200, 200, 429]", other.stderr)
        status, _, sid, _ = self.web.login()
        self.assertEqual(status, 302)
        self.assertIsNotNone(sid)
        self.assertIn("Trovix Server", cli.run("-server_status"))
        self.assertEqual(self.web.stop(), 0)

    @unittest.skipUnless(os.geteuid() == 0, "another local user takes root to become")
    def test_another_local_users_connections_hold_no_one_out(self):
        """Another user of the server machine holding its whole share of connections from 127.0.0.1 is held
        to that share, while the owner's login from the same address goes through."""
        self.web.start()
        holder = """
import http.client, sys
held, statuses = [], []
for k in range(65):
    c = http.client.HTTPConnection("127.0.0.1", %d, timeout=60)
    c.request("GET", "/")
    response = c.getresponse()
    response.read()
    statuses.append(response.status)
    held.append(c)
print(statuses.count(200), statuses[-1], flush=True)
sys.stdin.readline()
""" % self.web.port
        other = subprocess.Popen([sys.executable, "-c", holder], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, user=65534, group=65534, extra_groups=[], cwd="/")
        try:
            # Its 64 connections stay open while the owner logs in.
            held = other.stdout.readline().decode().split()
            status, _, sid, _ = self.web.login() if held == ["64", "503"] else (0, None, None, None)
        finally:
            _, errors = other.communicate(b"\n", timeout=60)
        self.assertEqual(held, ["64", "503"], errors)
        self.assertEqual((status, sid is not None), (302, True))
        self.assertEqual(self.web.stop(), 0)

    def test_menu_counts_errors(self):
        # A static folder of our own, with a file the server refuses (no extension) to log an error.
        self.web.start()
        self.assertEqual(self.web.stop(), 0)
        httpd = os.path.join(self.web.root, "httpd")
        shutil.copytree(RESOURCES, os.path.join(httpd, "resources"))
        with open(os.path.join(httpd, "resources", "noext"), "w") as f:
            f.write("x")
        self.web.set_httpd_dir(httpd)
        self.web.start()
        _, _, sid, cookie = self.web.login()
        target = "/about?sid=" + sid
        for errors, text in ((0, None), (1, b">1 Error</a>"), (3, b">3 Errors</a>")):
            while self.count < errors:
                self.assertEqual(self.web.request("GET", "/resources/noext")[0], 404)
                self.count += 1
            body = self.web.request("GET", target, cookie=cookie)[2]
            if text:
                self.assertIn(text, body)
            else:
                self.assertNotIn(b"menu_errors", body)
        self.assertEqual(self.web.stop(), 0)

    count = 0

    def test_https_with_the_control_ports_certificate(self):
        self.web.start("-web_https", "1")
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        connection = http.client.HTTPSConnection("127.0.0.1", self.web.port, timeout=webserver.server_test.WAIT,
                                                 context=context)
        try:
            connection.request("POST", "/login", body=urllib.parse.urlencode(
                {"username": self.web.user, "password": self.web.password}),
                headers={"Content-Type": "application/x-www-form-urlencoded"})
            response = connection.getresponse()
            response.read()
            certificate = connection.sock.getpeercert(binary_form=True)
        finally:
            connection.close()
        self.assertEqual(response.status, 302)
        self.assertTrue(response.getheader("Set-Cookie").endswith("; Secure"), response.getheader("Set-Cookie"))
        # The control port's certificate, made at its first start beside the product configuration.
        with open(os.path.join(self.web.etc, "trovsrs-cert.pem")) as f:
            self.assertEqual(ssl.DER_cert_to_PEM_cert(certificate).strip(), f.read().strip())
        # Plain HTTP gets no page.
        with self.assertRaises((http.client.HTTPException, ConnectionError, OSError)):
            self.web.request("GET", "/")
        self.assertEqual(self.web.stop(), 0)

    def test_settings_port_change_and_restart(self):
        # A first start makes the configuration; the web port then comes from it, not from the command line.
        self.web.start()
        self.assertEqual(self.web.stop(), 0)
        user_conf = os.path.join(self.web.state, "trovsrs.cfg")
        # Held until the end, not only looked up: a port let go could be another program's before the
        # server binds it.
        ports = []
        for _ in range(2):
            sock, port = webserver.server_test.reserved_port()
            self.addCleanup(sock.close)
            ports.append(port)
        old_port, new_port = ports
        webserver.trovcfg.set_field(user_conf, "WebAccessPort", old_port)
        env = dict(os.environ)
        env.pop("NOTIFY_SOCKET", None)
        self.web.server = webserver.server_test.Server(
            ["-console", "-conf_name", self.web.conf, "-state_dir", self.web.state, "-control_port", "0"], env=env)
        self.web.server.wait_line(r"Web Interface Started on - \S+:%d$" % old_port)
        self.web.port = old_port
        _, _, sid, cookie = self.web.login()
        self.assertIsNotNone(sid)

        def token_of(route):
            page = self.web.request("GET", "/%s?sid=%s" % (route, sid), cookie=cookie)[2].decode()
            found = re.search(r"name='token' value='([0-9a-f]{64})'", page)
            self.assertIsNotNone(found, page)
            return found.group(1), page

        token, page = token_of("setup_ports")
        control = re.search(r"name='control_port' maxlength=6 value='(\d+)'", page).group(1)
        body = urllib.parse.urlencode({"token": token, "control_port": control, "web_access_port": new_port})
        status, headers, _ = self.web.request("POST", "/setup_ports?sid=" + sid, body=body, cookie=cookie)
        self.assertEqual((status, dict(headers).get("Location")), (302, "restart_server?sid=" + sid))
        token, _ = token_of("restart_server")
        status, headers, page = self.web.request("POST", "/restart_server?sid=" + sid, cookie=cookie,
                                                 body=urllib.parse.urlencode({"token": token}))
        # The answer says so and leads to the login, not to a page of the session the restart ends.
        self.assertEqual(status, 200)
        self.assertIn(b"restarts now", page)
        self.assertIn(b"href='login'>Login</a>", page)

        self.web.server.wait_line(r"------------ SERVER RESTART COMMAND ------------$")
        self.web.server.wait_line(r"Web Interface Started on - \S+:%d$" % new_port)
        self.web.port = new_port
        # The old session is gone on the new port; a new login works there.
        body = self.web.request("GET", "/settings?sid=" + sid, cookie=cookie)[2]
        self.assertIn(b"Session ID is invalid.", body)
        _, _, new_sid, new_cookie = self.web.login()
        self.assertIsNotNone(new_sid)
        self.assertIn(b"Configure Server Ports", self.web.request("GET", "/settings?sid=" + new_sid,
                                                                  cookie=new_cookie)[2])
        self.assertFalse(webserver.server_test.can_connect(old_port))
        self.assertEqual(self.web.stop(), 0)

    def test_the_ports_page_names_the_ports_in_use_and_the_start_options_over_the_saved_ones(self):
        # Started with -control_port 0 and -web_access_port 0: both ports are the system's pick, whatever
        # is saved; the page shows the saved ports in its fields and says so beside them.
        self.web.start()
        _, _, sid, cookie = self.web.login()
        page = html.unescape(self.web.request("GET", "/setup_ports?sid=" + sid, cookie=cookie)[2].decode())
        self.assertIn("In use now: port %d. The server was started with -web_access_port 0, which overrides the "
                      "port saved here: a port saved here is used only when the server is started without that "
                      "option." % self.web.port, page)
        self.assertIn("The server was started with -control_port 0, which overrides the port saved here", page)
        self.assertEqual(self.web.stop(), 0)

        # Without -web_access_port the saved web port is the one in use: nothing is said of it.
        sock, port = webserver.server_test.reserved_port()
        self.addCleanup(sock.close)
        webserver.trovcfg.set_field(os.path.join(self.web.state, "trovsrs.cfg"), "WebAccessPort", port)
        env = dict(os.environ)
        env.pop("NOTIFY_SOCKET", None)
        self.web.server = webserver.server_test.Server(
            ["-console", "-conf_name", self.web.conf, "-state_dir", self.web.state, "-control_port", "0"], env=env)
        self.web.server.wait_line(r"Web Interface Started on - \S+:%d$" % port)
        self.web.port = port
        _, _, sid, cookie = self.web.login()
        page = html.unescape(self.web.request("GET", "/setup_ports?sid=" + sid, cookie=cookie)[2].decode())
        self.assertIn("name='web_access_port' maxlength=6 value='%d'" % port, page)
        self.assertNotIn("-web_access_port", page)
        self.assertIn("The server was started with -control_port 0", page)
        self.assertEqual(self.web.stop(), 0)

    # ---- The report list in both reports modes -------------------------------------------------------------

    def form_token(self, sid, cookie, target):
        """(token, page) of a form page."""
        page = self.web.request("GET", "/%s%ssid=%s" % (target, "&" if "?" in target else "?", sid),
                                cookie=cookie)[2].decode()
        found = re.search(r"name='token' value='([0-9a-f]{64})'", page)
        self.assertIsNotNone(found, page)
        return found.group(1), page

    def listed_reports(self, sid, cookie, mode):
        """The rows of the report list of a reports mode: (id, command, date, time, results, space)."""
        page = self.web.request("GET", "/view_reports?sid=%s&rm=%d" % (sid, mode), cookie=cookie)[2].decode()
        cell = r"<td[^>]*>([^<]*)</td>"
        row = re.compile(r"<tr class='\w+'><td[^>]*><a class='nf' href='view_report\?sid=\w+&rid=(\d+)&rm=%d'>"
                         r"\d+</a></td>" % mode + cell * 5)
        return [match.groups() for match in row.finditer(page)]

    def check_both_modes_list_a_report_alike(self, source=None, user="", password=""):
        """Enables the database (the server's own SQLite file unless a source is given), runs a search,
        saves its report into the database from the web and compares the two lists' rows."""
        _, _, sid, cookie = self.web.login()
        token, page = self.form_token(sid, cookie, "setup_odbc")
        if source is None:
            source = html.unescape(re.search(r"name='odbc_data_source' [^>]*value='([^']*)'", page).group(1))
        fields = {"token": token, "odbc_enable": "on", "odbc_data_source": source, "odbc_user": user,
                  "odbc_password": password}
        body = self.web.request("POST", "/setup_odbc?sid=" + sid, cookie=cookie,
                                body=urllib.parse.urlencode(fields))[2]
        self.assertIn(b"ODBC Database Interface Configuration Updated", body)

        tree = os.path.join(self.web.root, "tree")
        os.makedirs(os.path.join(tree, "sub"))
        for name in ("a.txt", "b.log", "sub/c.txt"):
            with open(os.path.join(tree, name), "w") as f:
                f.write("x" * 1000)
        cli = trovix_cli.TrovixCli(self.web)
        cli.run("-server_add_command", "Both Modes", "-dir", tree, "-pattern", "*")
        cli.run("-server_execute_command", "Both Modes")
        files = self.listed_reports(sid, cookie, 0)
        self.assertEqual(len(files), 1, files)
        self.assertEqual(files[0][1], "Both Modes")
        self.assertRegex(files[0][2], r"^\d{4}-\d\d-\d\d$")
        self.assertEqual(files[0][4], "3")

        token, _ = self.form_token(sid, cookie, "save_report?rid=%s&rm=0" % files[0][0])
        status, headers, _ = self.web.request(
            "POST", "/save_report?sid=%s&rid=%s&rm=0" % (sid, files[0][0]), cookie=cookie,
            body=urllib.parse.urlencode({"token": token, "report_format": "4", "report_title": "Both Modes"}))
        task = re.fullmatch(r"wtask\?sid=\w+&wt=(\d+)", dict(headers).get("Location", ""))
        self.assertIsNotNone(task, (status, headers))
        deadline = time.monotonic() + webserver.server_test.WAIT
        while True:
            reply = self.web.request("GET", "/wtask_status?sid=%s&wt=%s" % (sid, task.group(1)), cookie=cookie)[2]
            state = re.search(rb'status="(\d+)"[^>]*>([^<]*)<', reply)
            self.assertIsNotNone(state, reply)
            if state.group(1) not in (b"10", b"11"):
                break
            self.assertLess(time.monotonic(), deadline, "the database export did not end: %r" % reply)
            time.sleep(0.05)
        self.assertEqual(state.groups(), (b"1", b"Report Saved To the SQL Database"))

        database = self.listed_reports(sid, cookie, 1)
        self.assertEqual([row[1:] for row in database], [row[1:] for row in files])
        self.assertEqual(self.web.stop(), 0)

    def test_report_list_modes_agree_on_the_default_sqlite_database(self):
        self.web.start()
        self.check_both_modes_list_a_report_alike()

    def test_report_list_modes_agree_on_postgresql(self):
        connection = os.environ.get("TROV_PG_CONNSTR")
        if not connection:
            if os.environ.get("TROV_REQUIRE_PG") == "1":
                self.fail("TROV_REQUIRE_PG=1 but TROV_PG_CONNSTR is not set")
            self.skipTest("TROV_PG_CONNSTR is not set (eval \"$(scripts/pg-start)\" to run PostgreSQL tests)")
        # The login goes through the form's fields, which this driver needs.
        parts = dict(part.split("=", 1) for part in connection.split(";") if part)
        user, password = parts.pop("Uid"), parts.pop("Pwd")
        source = ";".join("%s=%s" % item for item in parts.items())
        self.web.start("-sql_table_prefix", "trvweb_%d_" % os.getpid())
        self.check_both_modes_list_a_report_alike(source, user, password)


RESOURCES = None

if __name__ == "__main__":
    PROGRAM = sys.argv[1]
    RESOURCES = sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
