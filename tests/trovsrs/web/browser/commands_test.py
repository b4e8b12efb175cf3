#!/usr/bin/python3
"""The command, rule and action pages of the built trovsrs in headless Chromium: a command is added, given
its folder and a File Name rule through the rule form, saved, then run over the server's protocol with the
built trovix, and it finds what find finds. Screenshots of the pages go to the artifacts folder.
Usage: commands_test.py <path of trovsrs> <artifacts folder> [unittest arguments]"""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test  # noqa: E402
import webserver  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

CONTROL_STARTED = r"Trovix Server v\S+ Started on - (\S+):(\d+)$"


class CommandPagesTest(browser_test.BrowserTest):
    # The walk of every route is its own script's test.
    test_walk_every_route = None

    def login(self):
        driver = self.driver
        driver.get(self.base() + "/login")
        driver.find_element(By.NAME, "username").send_keys(self.web.user)
        driver.find_element(By.NAME, "password").send_keys(self.web.password)
        driver.find_element(By.CSS_SELECTOR, "input[type=submit]").click()
        WebDriverWait(driver, browser_test.WAIT).until(lambda d: "status?sid=" in d.current_url)
        return driver.current_url.split("sid=", 1)[1]

    def open(self, route, sid, name, **params):
        query = urllib.parse.urlencode(dict(sid=sid, **params))
        self.driver.get("%s/%s?%s" % (self.base(), route, query))
        self.check_page(name)

    def click(self, selector):
        self.driver.find_element(By.CSS_SELECTOR, selector).click()

    def wait_url(self, fragment):
        WebDriverWait(self.driver, browser_test.WAIT).until(lambda d: fragment in d.current_url)

    def command_id(self, sid, name):
        """The id of the stored command of that name, from its rename form."""
        for cid in range(0, 64):
            status, _, body = self.web.request("GET", "/rename_command?sid=%s&cid=%d" % (sid, cid),
                                               cookie="trovix_sid=" + sid)
            if status == 200 and ("value='%s'" % name).encode() in body:
                return cid
        self.fail("no command named %s" % name)

    def run_trovix(self, *words):
        """trovix over the control protocol, logged in as the server account; its standard output."""
        control_port = self.web.server.wait_line(CONTROL_STARTED).group(2)
        home = tempfile.mkdtemp(prefix="trovix-client-", dir=self.web.root)
        password_file = os.path.join(home, "password")
        with open(os.open(password_file, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write(self.web.password + "\n")
        env = dict(os.environ)
        for name in ("TROVIX_PASSWORD", "TROVIX_USER_PASSWORD", "TROVIX_CONFIG_DIR"):
            env.pop(name, None)
        env["XDG_CONFIG_HOME"] = os.path.join(home, "config")
        env["XDG_DATA_HOME"] = os.path.join(home, "data")
        trovix = os.path.join(os.path.dirname(browser_test.PROGRAM), "trovix")
        proc = subprocess.run([trovix] + list(words) + ["-port", control_port, "-password_file", password_file],
                              stdin=subprocess.DEVNULL, capture_output=True, env=env, cwd=home, timeout=120)
        out = proc.stdout.decode("utf-8", "replace")
        self.assertEqual(proc.returncode, 0, out + proc.stderr.decode("utf-8", "replace"))
        return out

    def wait_command_done(self, name, seconds=browser_test.WAIT):
        """Waits until trovix shows the command's run ended (Ready, Error or Canceled); its status output. A
        run just made shows Idle until its search starts, and a running one Active."""
        deadline = time.monotonic() + seconds
        while True:
            out = self.run_trovix("-server_command_status", name)
            if re.search(r" - command is - (Ready|Error|Canceled)\n", out):
                return out
            self.assertLess(time.monotonic(), deadline, out)
            time.sleep(0.2)

    def make_tree(self):
        tree = os.path.join(self.web.root, "tree")
        for name, text in (("a.txt", "a"), ("B.TXT", "b"), ("c.md", "c"), ("sub/d.txt", "d"),
                           ("sub/deep/e.txt.bak", "e"), ("sub/deep/f.Txt", "f")):
            path = os.path.join(tree, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return tree

    def test_command_built_in_the_browser_finds_what_find_finds(self):
        tree = self.make_tree()
        sid = self.login()
        driver = self.driver

        self.open("add_command", sid, "c01-add-command")
        driver.find_element(By.NAME, "command_name").send_keys("Text Files")
        self.click("input[type=submit]")
        self.wait_url("status?sid=")
        cid = self.command_id(sid, "Text Files")

        self.open("edit_command", sid, "c02-edit-command", cid=cid, mode=0)
        self.assertIn("Press the 'Add Rule' button", driver.page_source)
        self.click("input[value='Add Rule']")
        self.wait_url("add_command_rule?")
        self.check_page("c03-rule-form")

        # The type list rebuilds the operators and rows without a round trip.
        Select(driver.find_element(By.ID, "rule_type")).select_by_visible_text("File Size")
        self.assertTrue(driver.find_element(By.ID, "units_row").is_displayed())
        self.assertIn("Greater Than", [o.text for o in Select(driver.find_element(By.ID, "rule_operator")).options])
        self.check_page("c04-rule-form-size")
        Select(driver.find_element(By.ID, "rule_type")).select_by_visible_text("File Name")
        self.assertFalse(driver.find_element(By.ID, "units_row").is_displayed())
        Select(driver.find_element(By.ID, "rule_operator")).select_by_visible_text("Wildcard")
        driver.find_element(By.ID, "rule_value").send_keys("*.txt")
        self.click("#save_rule")
        self.wait_url("edit_command?")
        self.assertIn("mode=2", driver.current_url)
        self.check_page("c05-edit-with-rule")
        self.assertIn("*.txt", driver.find_element(By.CSS_SELECTOR, "table.command_rules").text)

        # An action through its form: the database export takes no value.
        self.click("input[value='Actions']")
        self.wait_url("edit_command_actions?")
        self.check_page("c06-actions")
        self.click("input[value='Add Action']")
        self.wait_url("add_command_action?")
        Select(driver.find_element(By.ID, "action_type")).select_by_visible_text("Save Report To SQL Database")
        self.assertFalse(driver.find_element(By.ID, "action_value").is_enabled())
        self.check_page("c07-action-form")
        Select(driver.find_element(By.ID, "action_type")).select_by_visible_text("Save CSV Report To")
        driver.find_element(By.ID, "action_value").send_keys(os.path.join(self.web.state, "exports"))
        self.click("input[type=submit]")
        self.wait_url("edit_command_actions?")
        self.assertIn("0 Search Results", driver.page_source)
        self.check_page("c08-actions-listed")

        self.open("edit_command_options", sid, "c09-options", cid=cid)
        self.open("edit_command", sid, "c10-edit-again", cid=cid, mode=1)
        folder = driver.find_element(By.NAME, "process_dirs")
        folder.clear()
        folder.send_keys(tree)
        self.click("input[type=submit][value='Save']")
        self.wait_url("status?sid=")

        out = self.run_trovix("-server_execute_command", "Text Files")
        start = out.find("\nSearch Results:\n\n")
        self.assertGreaterEqual(start, 0, out)
        found = []
        for line in out[start + len("\nSearch Results:\n\n"):].split("\n"):
            if not line:
                break
            found.append(line)
        expected = subprocess.run(["find", tree, "-iname", "*.txt"], capture_output=True, text=True, check=True)
        self.assertEqual(sorted(found), sorted(expected.stdout.split("\n")[:-1]))
        self.assertEqual(len(found), 4)
        self.assertEqual(self.web.stop(), 0)


if __name__ == "__main__":
    browser_test.PROGRAM = sys.argv[1]
    browser_test.ARTIFACTS = sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
