#!/usr/bin/python3
"""The settings pages of the built trovsrs in headless Chromium: submits the login, ports, e-mail and database
forms, opens every settings page, and fails on a console error or on a stored password that reached a page
or the backup download. A screenshot of every page goes to the artifacts folder.
Usage: settings_test.py <path of trovsrs> <artifacts folder> [unittest arguments]"""

import http.client
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import browser_test  # noqa: E402
import webserver  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

PROGRAM = None
ARTIFACTS = None
WAIT = browser_test.WAIT

LOGIN_SECRET = "Login-Secret-4711"
SMTP_SECRET = "Smtp-Secret-4712"
ODBC_SECRET = "Odbc-Secret-4713"
SECRETS = (LOGIN_SECRET, SMTP_SECRET, ODBC_SECRET)

SETTINGS_ROUTES = ("settings", "server_options", "setup_ports", "setup_login", "setup_smtp", "test_smtp",
                   "setup_odbc", "test_odbc", "restart_server", "backup_configuration", "restore_configuration")


class SettingsBrowserTest(unittest.TestCase):
    def setUp(self):
        browser_test.ARTIFACTS = os.path.join(ARTIFACTS, "settings")
        os.makedirs(browser_test.ARTIFACTS, exist_ok=True)
        self.web = webserver.WebServer(PROGRAM)
        self.web.start()
        self.driver = browser_test.make_driver(self.web.root)

    def tearDown(self):
        self.driver.quit()
        self.web.close()

    def base(self):
        return "http://127.0.0.1:%d" % self.web.port

    def check_page(self, name, allowed=None):
        browser_test.BrowserTest.check_page(self, name, allowed=allowed)
        for secret in SECRETS:
            self.assertNotIn(secret, self.driver.page_source, name)

    def sid(self):
        return re.search(r"sid=([0-9a-f]{32})", self.driver.current_url).group(1)

    def fill(self, values):
        for name, value in values.items():
            element = self.driver.find_element(By.NAME, name)
            if element.get_attribute("type") == "checkbox":
                if element.is_selected() != value:
                    element.click()
            else:
                element.clear()
                element.send_keys(value)

    def submit(self, value="Save"):
        self.driver.find_element(By.CSS_SELECTOR, "input[type=submit][value='%s']" % value).click()

    def wait_url(self, part):
        WebDriverWait(self.driver, WAIT).until(lambda d: part in d.current_url)

    def test_settings_forms_and_pages(self):
        driver = self.driver
        driver.get(self.base() + "/login")
        self.fill({"username": self.web.user, "password": self.web.password})
        self.submit("Login")
        self.wait_url("status?sid=")
        driver.get(self.base() + "/settings?sid=" + self.sid())
        self.check_page("01-settings")

        # The server login: this browser goes on with a new session.
        old_sid = self.sid()
        driver.find_element(By.LINK_TEXT, "Configure Server Login").click()
        self.wait_url("setup_login?sid=")
        self.check_page("02-setup_login")
        self.fill({"username": "operator", "password": LOGIN_SECRET, "cpassword": LOGIN_SECRET})
        self.submit()
        WebDriverWait(driver, WAIT).until(lambda d: "settings?sid=" in d.current_url and self.sid() != old_sid)
        self.check_page("03-settings-after-login-change")

        # The ports, saved as they are: the restart page asks, "No" goes back to the menu.
        driver.find_element(By.LINK_TEXT, "Configure Server Ports").click()
        self.wait_url("setup_ports?sid=")
        self.check_page("04-setup_ports")
        self.submit()
        self.wait_url("restart_server?sid=")
        self.check_page("05-restart_server")
        driver.find_element(By.CSS_SELECTOR, "input[value='No']").click()
        self.wait_url("settings?sid=")

        # E-mail, then its test against a port where nothing listens.
        closed_socket, closed = webserver.server_test.closed_port()
        self.addCleanup(closed_socket.close)
        driver.find_element(By.LINK_TEXT, "Configure E-Mail Server").click()
        self.wait_url("setup_smtp?sid=")
        self.check_page("06-setup_smtp")
        self.fill({"smtp_enable": True, "smtp_server": "127.0.0.1", "smtp_port": str(closed), "smtp_login": True,
                   "smtp_user": "mailer", "smtp_password": SMTP_SECRET, "smtp_email_address": "trovix@example.org"})
        self.submit()
        WebDriverWait(driver, WAIT).until(lambda d: "SMTP Server Configuration Updated" in d.page_source)
        self.check_page("07-smtp-saved")
        self.submit("Yes")
        WebDriverWait(driver, WAIT).until(lambda d: "Unable to connect to the specified SMTP server." in d.page_source)
        self.check_page("08-test_smtp")
        driver.find_element(By.CSS_SELECTOR, "input[value='Close']").click()
        self.wait_url("settings?sid=")

        # The database, and its test against a data source that does not exist.
        driver.find_element(By.LINK_TEXT, "Configure SQL Database").click()
        self.wait_url("setup_odbc?sid=")
        self.check_page("09-setup_odbc")
        self.fill({"odbc_enable": True, "odbc_data_source": "trovix-no-such-source", "odbc_user": "dbuser",
                   "odbc_password": ODBC_SECRET})
        self.submit()
        WebDriverWait(driver, WAIT).until(lambda d: "ODBC Database Interface Configuration Updated" in d.page_source)
        self.check_page("10-odbc-saved")
        self.submit("Yes")
        WebDriverWait(driver, WAIT).until(lambda d: "Unable to connect to the specified ODBC data source." in
                                          d.page_source)
        self.check_page("11-test_odbc")

        # Every settings page once more, with all three passwords stored.
        sid = self.sid()
        for number, route in enumerate(SETTINGS_ROUTES, start=20):
            driver.get("%s/%s?sid=%s" % (self.base(), route, sid))
            # The tests act only on their form's POST: opened as a link they are refused (403).
            if route in webserver.TOKEN_ROUTES:
                self.check_page("%02d-%s" % (number, route), allowed=r"status of 403")
                self.assertNotIn("Unable to connect", driver.page_source, route)
                continue
            self.check_page("%02d-%s" % (number, route))

        # The backup link downloads with the session; decompressed, the file holds no password.
        driver.get("%s/backup_configuration?sid=%s" % (self.base(), sid))
        link = driver.find_element(By.PARTIAL_LINK_TEXT, "_backup_").get_attribute("href")
        target = link[len(self.base()):]
        connection = http.client.HTTPConnection("127.0.0.1", self.web.port, timeout=WAIT)
        try:
            connection.request("GET", target, headers={"Cookie": "trovix_sid=" + sid})
            response = connection.getresponse()
            data = response.read()
        finally:
            connection.close()
        self.assertEqual(response.status, 200)
        with tempfile.NamedTemporaryFile(suffix=".qvk") as f:
            f.write(data)
            f.flush()
            file_type, root = webserver.trovcfg.load(f.name)
        self.assertEqual(file_type, 1011)
        values = []

        def walk(node):
            values.append(node.name)
            if node.value:
                values.append(node.value.decode("utf-8", "replace"))
            for child in node.children:
                walk(child)

        walk(root)
        self.assertIn("Sealed", values)
        for secret in SECRETS:
            self.assertNotIn(secret.encode(), data)
            self.assertFalse(any(secret in value for value in values), secret)
        # Without the session the same link gives no file.
        connection = http.client.HTTPConnection("127.0.0.1", self.web.port, timeout=WAIT)
        try:
            connection.request("GET", target)
            self.assertNotIn(b"TRVCFG01", connection.getresponse().read())
        finally:
            connection.close()
        server = self.web.server
        self.assertEqual(self.web.stop(), 0)
        output = server.output()
        for secret in SECRETS:
            self.assertNotIn(secret, output)


if __name__ == "__main__":
    PROGRAM = sys.argv[1]
    ARTIFACTS = sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
