"""Runs the built trovsrs with its web interface on a free loopback port, in a private installation whose
folder names are hostile to markup, and logs in over HTTP. Shared by the loopback and browser suites."""

import copy
import http.client
import os
import re
import shutil
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import server_test  # noqa: E402
import trovcfg  # noqa: E402

HOSTILE = "<img src=x onerror=alert(1)>'\"&"
WEB_STARTED = r"Web Interface Started on - \S+:(\d+)$"
PASSWORD_LINE = r"The server account (\S+) has a new password; it is in (.+)$"
SECURITY_HEADERS = ("Content-Security-Policy", "X-Frame-Options", "X-Content-Type-Options", "Referrer-Policy")

# The routes of the web interface in their order; "logout" ends the session and is walked last.
ROUTES = """status search search_select_category search_select_attributes commands login command command_status
start_command stop_command start_all_commands stop_all_commands command_errors save_command_errors
command_results report_details save_report add_command edit_command edit_command_options rename_command
delete_command edit_command_rules add_command_rule edit_command_rule delete_command_rule rule_select_category
plugin_get_categories rule_select_attributes rule_select_exif_tag edit_command_actions add_command_action
edit_command_action delete_command_action periodic_jobs get_jobs_status add_job edit_job enable_job disable_job
enable_all_jobs disable_all_jobs delete_job delete_all_jobs view_reports view_report search_result
delete_report delete_reports settings server_options backup_configuration restore_configuration setup_ports
setup_login setup_smtp test_smtp setup_odbc test_odbc restart_server message_console save_message_log
clear_message_log help about wtask wtask_status""".split()
assert len(ROUTES) == 67
# The routes that answer the pages' polls with XML instead of a page.
XML_ROUTES = {"commands", "command_status", "plugin_get_categories", "get_jobs_status", "wtask_status"}

# The routes that act only on a POST of their page's form with its token: a plain GET is answered 403.
TOKEN_ROUTES = {"test_smtp", "test_odbc"}

# The routes whose page names a command or report by id: with ids that name nothing they answer 404.
NOT_FOUND_ROUTES = {"command_results", "view_report", "search_result", "report_details"}

# Ids that routes take, with values a page may name (the pages that use them add real ones).
ROUTE_IDS = "&cid=0&jid=0&rid=0&wt=0&aid=0&rmode=0&name=" + urllib.parse.quote(HOSTILE)


class WebServer:
    """One trovsrs in a private folder; start() returns the web port."""

    def __init__(self, program):
        server_test.PROGRAM = program
        self.root = tempfile.mkdtemp(prefix="trovsrs-web-")
        self.etc = os.path.join(self.root, "etc " + HOSTILE.replace("/", ""))
        self.state = os.path.join(self.root, "state " + HOSTILE.replace("/", ""))
        os.mkdir(self.etc)
        self.conf = os.path.join(self.etc, "trovsr.cfg")
        self.user = None
        self.password = None
        self.server = None
        self.port = None

    def start(self, *extra):
        args = ["-console", "-conf_name", self.conf, "-state_dir", self.state, "-control_port", "0",
                "-web_access_port", "0"] + list(extra)
        env = dict(os.environ)
        env.pop("NOTIFY_SOCKET", None)
        self.server = server_test.Server(args, env=env)
        self.port = int(self.server.wait_line(WEB_STARTED).group(1))
        self.server.wait_line(r"Trovix Server Initialization Completed$")
        if self.password is None:
            named = self.server.wait_line(PASSWORD_LINE)
            self.user = named.group(1)
            with open(named.group(2)) as f:
                self.password = f.read().strip()
        return self.port

    def stop(self):
        code = self.server.stop() if self.server else 0
        self.server = None
        return code

    def close(self):
        if self.server:
            self.server.kill()
        shutil.rmtree(self.root, ignore_errors=True)

    def copy_commands(self, count, folders=None):
        """Stops the server, writes count copies of its first command into its state file ("Command 00000"
        on, ids from 0; folders(k), when given, the input folders of copy k) and starts it again: as many
        commands as a large installation holds, in seconds."""
        self.stop()
        path = os.path.join(self.state, "trovsrs.cfg")
        file_type, root = trovcfg.load(path)
        commands = root.field("CommandList")
        seed = commands.children[0]
        commands.children = []
        for k in range(count):
            command = copy.deepcopy(seed)
            command.name = "Command %05d" % k
            command.field("Id").value = str(k).encode()
            command.field("Name").value = command.name.encode()
            if folders:
                inputs = command.field("Inputs")
                inputs.children = [trovcfg.Node(trovcfg.KIND_OBJECT, "Input", children=[
                    trovcfg.Node(trovcfg.KIND_TEXT, "Kind", b"0"),
                    trovcfg.Node(trovcfg.KIND_TEXT, "Path", folder.encode())]) for folder in folders(k)]
            commands.children.append(command)
        trovcfg.save(path, file_type, root)
        return self.start()

    def set_httpd_dir(self, folder):
        trovcfg.set_field(self.conf, "HttpdDir", folder)

    # ---- HTTP --------------------------------------------------------------------------------------------

    def request(self, method, target, body=None, cookie=None, headers=None):
        """(status, headers as a list, body bytes)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=server_test.WAIT)
        sent = dict(headers or {})
        if cookie:
            sent["Cookie"] = cookie
        if body is not None:
            sent["Content-Type"] = "application/x-www-form-urlencoded"
        try:
            connection.request(method, target, body=body, headers=sent)
            response = connection.getresponse()
            return response.status, response.getheaders(), response.read()
        finally:
            connection.close()

    def login(self, user=None, password=None):
        """(status, headers, sid, cookie header) of a POST to login."""
        body = urllib.parse.urlencode({"username": user or self.user, "password": password or self.password})
        status, headers, _ = self.request("POST", "/login", body=body)
        location = dict(headers).get("Location", "")
        match = re.fullmatch(r"status\?sid=([0-9a-f]{32})", location)
        sid = match.group(1) if match else None
        return status, headers, sid, "trovix_sid=%s" % sid if sid else None
