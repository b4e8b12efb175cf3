#!/usr/bin/python3
"""The status pages in headless Chromium: a command started from its page through the confirmation, its
row on the status page turning to stop and back, and a command added meanwhile, all without a reload;
the console showing a hostile user name as text; the poll noticing the ended session.
Usage: status_test.py <path of trovsrs> <artifacts folder> [unittest arguments]"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import browser_test  # noqa: E402
import trovix_cli  # noqa: E402
import webserver  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

# A search that runs for some seconds: hashes of large sparse files.
SLOW_FILES = 3
RUN_WAIT = 180


class StatusBrowserTest(browser_test.BrowserTest):
    test_walk_every_route = None  # the walk of every route is the other script's

    def login(self):
        driver = self.driver
        driver.get(self.base() + "/login")
        driver.find_element(By.NAME, "username").send_keys(self.web.user)
        driver.find_element(By.NAME, "password").send_keys(self.web.password)
        driver.find_element(By.CSS_SELECTOR, "input[type=submit]").click()
        WebDriverWait(driver, browser_test.WAIT).until(lambda d: "status?sid=" in d.current_url)
        return driver.current_url.split("sid=", 1)[1]

    def row_state(self, cid):
        """(row icon, control icon) of the command's row on the status page."""
        return self.driver.execute_script(
            "var row = document.querySelector(\"#commands_table tr[cid='\" + arguments[0] + \"']\");"
            "var ctrl = document.getElementById('ctrl_' + arguments[0]);"
            "if (!row || !ctrl) return null;"
            "return [row.cells[0].querySelector('img').getAttribute('src'),"
            "        ctrl.querySelector('img').getAttribute('src')];", cid)

    def not_reloaded(self):
        return self.driver.execute_script("return window.statusTestMark === 1;")

    def test_run_watch_and_console(self):
        driver = self.driver
        cli = trovix_cli.TrovixCli(self.web)
        slow = os.path.join(self.web.root, "slow")
        os.makedirs(slow)
        for k in range(SLOW_FILES):
            with open(os.path.join(slow, "big%02d.bin" % k), "wb") as f:
                f.truncate(1 << 30)
        cli.add_command("Slow", slow, "-md5", "0" * 32)
        sid = self.login()
        self.check_page("status-00-list")
        cid = driver.find_element(By.CSS_SELECTOR, "#commands_table tr[cid]").get_attribute("cid")
        self.assertEqual(self.row_state(cid)[1], "resources/start_16px.png")

        # From the command's page through the confirmation.
        driver.find_element(By.LINK_TEXT, "Slow").click()
        WebDriverWait(driver, browser_test.WAIT).until(lambda d: "command?sid=" in d.current_url)
        self.check_page("status-01-command-idle")
        driver.find_element(By.CSS_SELECTOR, "input[value='Start']").click()
        WebDriverWait(driver, browser_test.WAIT).until(lambda d: "start_command?sid=" in d.current_url)
        self.check_page("status-02-start-confirmation")
        driver.find_element(By.CSS_SELECTOR, "input[type=submit][value='Start']").click()
        WebDriverWait(driver, browser_test.WAIT).until(lambda d: "/command?sid=" in d.current_url)
        # The command page's poll shows the run: the moving picture and the growing figures.
        WebDriverWait(driver, browser_test.WAIT).until(
            lambda d: d.find_element(By.ID, "command_picture").get_attribute("src").endswith("active_64px.gif"))
        self.check_page("status-03-command-running")

        # The status page, loaded once: the row turns to stop, then back to start when the search ends.
        driver.get(self.base() + "/status?sid=" + sid)
        driver.execute_script("window.statusTestMark = 1;")
        WebDriverWait(driver, browser_test.WAIT).until(
            lambda d: self.row_state(cid) == ["resources/active_16px.gif", "resources/stop_16px.png"])
        self.assertTrue(driver.find_elements(By.CSS_SELECTOR, "#commands_table tr[cid='%s'] .progress" % cid))
        self.check_page("status-04-running-row")
        WebDriverWait(driver, RUN_WAIT).until(
            lambda d: self.row_state(cid) == ["resources/ready_16px.png", "resources/start_16px.png"])
        self.assertTrue(self.not_reloaded())
        self.check_page("status-05-completed-row")

        # A command added meanwhile changes "cstatus": the rows are rebuilt in place.
        before = driver.find_element(By.ID, "commands_status").get_attribute("cstatus")
        cli.add_command("Added " + webserver.HOSTILE.replace("/", ""), slow)
        WebDriverWait(driver, browser_test.WAIT).until(
            lambda d: len(d.find_elements(By.CSS_SELECTOR, "#commands_table tr[cid]")) == 2)
        self.assertNotEqual(driver.find_element(By.ID, "commands_status").get_attribute("cstatus"), before)
        self.assertTrue(self.not_reloaded())
        self.assertIn("Added <img src=x", driver.find_element(By.ID, "commands_table").text)
        self.check_page("status-06-rebuilt")

        # A failed login with a hostile name reaches the console as text.
        status, _, _, _ = self.web.login(user=webserver.HOSTILE, password="wrong password")
        self.assertEqual(status, 200)
        driver.get(self.base() + "/message_console?sid=" + sid)
        WebDriverWait(driver, browser_test.WAIT).until(
            expected_conditions.presence_of_element_located((By.CSS_SELECTOR, "table.messages")))
        self.assertIn(webserver.HOSTILE, driver.find_element(By.CSS_SELECTOR, "table.messages").text)
        self.check_page("status-07-console")

        for page in ("help", "about", "start_all_commands", "stop_all_commands", "command_errors?cid=" + cid):
            route, _, extra = page.partition("?")
            driver.get(self.base() + "/%s?sid=%s%s" % (route, sid, "&" + extra if extra else ""))
            self.check_page("status-08-" + route)

        # A search over a missing folder: its errors page holds each date and time on one line.
        cli.add_command("Missing", os.path.join(self.web.root, "missing"))
        driver.get(self.base() + "/status?sid=" + sid)
        WebDriverWait(driver, browser_test.WAIT).until(lambda d: d.find_elements(By.LINK_TEXT, "Missing"))
        driver.find_element(By.LINK_TEXT, "Missing").click()
        WebDriverWait(driver, browser_test.WAIT).until(lambda d: "command?sid=" in d.current_url)
        missing = driver.current_url.split("cid=", 1)[1]
        driver.get(self.base() + "/start_command?sid=%s&cid=%s" % (sid, missing))
        driver.find_element(By.CSS_SELECTOR, "input[type=submit][value='Start']").click()
        # The form's answer first: a navigation of ours before it would abort the start on its way.
        WebDriverWait(driver, browser_test.WAIT).until(lambda d: "/command?sid=" in d.current_url)

        def errors_listed(d):
            d.get(self.base() + "/command_errors?sid=%s&cid=%s" % (sid, missing))
            return d.find_elements(By.CSS_SELECTOR, "table.errors td")
        WebDriverWait(driver, RUN_WAIT).until(errors_listed)
        lines = driver.execute_script(
            "var out = [];"
            "document.querySelectorAll('table.errors tr').forEach(function (row) {"
            "  [1, 2].forEach(function (k) {"
            "    var range = document.createRange(); range.selectNodeContents(row.cells[k]);"
            "    out.push([row.cells[k].textContent, range.getClientRects().length,"
            "              row.cells[k].scrollWidth <= row.cells[k].clientWidth]);"
            "  });"
            "});"
            "return out;")
        self.assertTrue(lines)
        for text, count, fits in lines:
            self.assertEqual((count, fits), (1, True), text)
        self.check_page("status-10-errors")

        # The session ends elsewhere: the poll asks for a new login instead of showing stale numbers.
        driver.get(self.base() + "/status?sid=" + sid)
        driver.execute_script(
            "var f = document.querySelector('form.logout');"
            "fetch(f.getAttribute('action'), {method: 'POST', body: new URLSearchParams(new FormData(f))});")
        WebDriverWait(driver, browser_test.WAIT).until(
            expected_conditions.visibility_of_element_located((By.ID, "session_ended")))
        self.assertFalse(driver.find_element(By.ID, "commands_table").is_displayed())
        # The poll's refused request (401) is the browser's own network note, not a fault of the page.
        self.check_page("status-09-session-ended",
                        allowed=r"/commands\?sid=\w+&page=1&rows=\d+ - Failed to load resource: the "
                                r"server responded with a status of 401")
        self.assertEqual(self.web.stop(), 0)

    def page_rows(self):
        """The command ids of the rows shown, in order."""
        return self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#commands_table tr[cid]'), "
            "function (row) { return row.getAttribute('cid'); });")

    def test_a_later_page_of_a_long_list_stays_current(self):
        """The second page of 105 commands: its poll keeps its own five rows current without a reload;
        a command added elsewhere loads the page again with the new count in its pager."""
        driver = self.driver
        cli = trovix_cli.TrovixCli(self.web)
        tree = os.path.join(self.web.root, "tree")
        os.makedirs(tree)
        with open(os.path.join(tree, "one.txt"), "w") as f:
            f.write("x")
        cli.add_command("Seed", tree)
        self.web.copy_commands(105)
        cli = trovix_cli.TrovixCli(self.web)
        sid = self.login()
        driver.get(self.base() + "/status?sid=%s&page=2" % sid)
        driver.execute_script("window.statusTestMark = 1;")
        later = [str(k) for k in range(100, 105)]
        self.assertEqual(self.page_rows(), later)
        self.assertIn("Commands 101 - 105 of 105:",
                      driver.find_element(By.CSS_SELECTOR, "div.result_pages").text)
        self.check_page("status-11-second-page")

        cli.run("-server_execute_command", "Command 00102")
        browser_test.wait_for(driver, lambda d: self.row_state("102")[0] == "resources/ready_16px.png")
        self.assertEqual(self.page_rows(), later)
        self.assertTrue(self.not_reloaded())

        cli.add_command("Added", tree)
        browser_test.wait_for(driver, lambda d: not self.not_reloaded() and len(self.page_rows()) == 6)
        self.assertIn("Commands 101 - 106 of 106:",
                      driver.find_element(By.CSS_SELECTOR, "div.result_pages").text)
        self.check_page("status-12-second-page-grown")


if __name__ == "__main__":
    browser_test.PROGRAM = sys.argv[1]
    browser_test.ARTIFACTS = sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
