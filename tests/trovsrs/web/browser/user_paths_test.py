#!/usr/bin/python3
"""The paths a user takes through the web interface of the built trovsrs when something is refused, in
headless Chromium: a mistyped address, an id that is no number, Back from a rule error, a refused rule value
brought back as typed, Back onto a filtered results page, the edit page's buttons with typed folders, and the
forms that refuse a folder, an address, a password and a wildcard under Equals, an export that fails; last the
restart. Screenshots go to the artifacts folder.
Usage: user_paths_test.py <path of trovsrs> <artifacts folder> [unittest arguments]"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test  # noqa: E402
import commands_test  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

# A refused address or form answers 400 or 404, which the browser's console notes.
REFUSED = r"status of 40[04]"


class UserPathsTest(commands_test.CommandPagesTest):
    test_command_built_in_the_browser_finds_what_find_finds = None

    def message(self):
        return self.driver.find_element(By.CSS_SELECTOR, "#content > div p").text

    def back_button(self):
        self.click("p.message_buttons a.button")

    def test_refusals_lead_back(self):
        tree = self.make_tree()
        self.run_trovix("-server_add_command", "Text", "-dir", tree, "-pattern", "*")
        sid = self.login()
        driver = self.driver
        cid = self.command_id(sid, "Text")

        # A mistyped route: the frame with its menu, and Back leads home.
        driver.get("%s/statsu?sid=%s" % (self.base(), sid))
        self.check_page("u01-not-found", allowed=REFUSED)
        self.assertIn("Page not found - statsu", self.message())
        self.assertTrue(driver.find_elements(By.CSS_SELECTOR, "div.header_menu"))
        self.back_button()
        self.wait_url("status?sid=")

        # Deeper addresses: a 404 with its style, whose Back and menu lead to pages of the site.
        driver.get("%s/a/b/c?sid=%s" % (self.base(), sid))
        self.check_page("u01-deeper-not-found", allowed=REFUSED)
        self.assertIn("Page not found - a/b/c", self.message())
        self.assertEqual(driver.execute_script(
            "return document.styleSheets.length && document.styleSheets[0].cssRules.length > 0;"), True)
        self.back_button()
        self.wait_url("/status?sid=")
        self.assertTrue(driver.find_elements(By.ID, "commands_status"))
        driver.get("%s/status/extra?sid=%s" % (self.base(), sid))
        self.check_page("u01-known-page-under-a-deeper-address", allowed=REFUSED)
        self.assertIn("Page not found - status/extra", self.message())
        driver.find_element(By.LINK_TEXT, "Settings").click()
        self.wait_url("/settings?sid=")
        self.assertFalse(driver.find_elements(By.CSS_SELECTOR, "div.error_message"))

        # A missing id is refused by name, never read as "no id" or command 0.
        driver.get("%s/rename_command?sid=%s&cid=" % (self.base(), sid))
        self.check_page("u02-missing-id-refused", allowed=REFUSED)
        self.assertIn('Command ID is missing (address field "cid")', self.message())
        self.assertNotIn("4294967295", driver.find_element(By.ID, "content").text)

        # An id that is no number is refused by name, never read as command 0.
        driver.get("%s/command?sid=%s&cid=abc" % (self.base(), sid))
        self.check_page("u02-number-refused", allowed=REFUSED)
        self.assertIn('address field "cid"', self.message())
        self.assertNotIn("Text", driver.find_element(By.ID, "content").text)

        # Back from a rule page's error returns to the edit page, which opens without an error.
        self.open("edit_command", sid, "u03-edit", cid=cid, mode=0)
        driver.get("%s/add_command_rule?sid=%s&cid=%d" % (self.base(), sid, cid))
        self.check_page("u04-rule-error")
        self.assertIn("Parent rule ID is missing", self.message())
        self.back_button()
        self.wait_url("edit_command?")
        self.check_page("u05-back-on-the-edit-page")
        self.assertIn("mode=1", driver.current_url)
        self.assertFalse(driver.find_elements(By.CSS_SELECTOR, "div.error_message"))

        # Options with folders typed: they stay on the edit page the options lead back to.
        field = driver.find_element(By.ID, "process_dirs")
        field.clear()
        field.send_keys(tree + ";/typed/too")
        self.click("input[value='Options']")
        self.wait_url("edit_command_options?")
        self.check_page("u06-options")
        self.click("input[value='Cancel']")
        self.wait_url("edit_command?")
        self.assertEqual(driver.find_element(By.ID, "process_dirs").get_attribute("value"), tree + ";/typed/too")
        self.check_page("u07-edit-keeps-typed-folders")

        # A refused rule value: Back brings the form back as it was typed, Save refuses it again instead of
        # storing another value, and Cancel leaves no rule behind.
        self.click("input[value='Add Rule']")
        self.wait_url("add_command_rule?")
        Select(driver.find_element(By.ID, "rule_type")).select_by_visible_text("File Size")
        Select(driver.find_element(By.ID, "rule_operator")).select_by_visible_text("Greater Than")
        driver.find_element(By.ID, "rule_value").send_keys("10k")
        for round in ("refused", "refused-again"):
            self.click("#save_rule")
            browser_test.wait_for(driver, lambda d: "10k" in self.message())
            self.check_page("u07-rule-value-" + round)
            self.back_button()
            browser_test.wait_for(
                driver, lambda d: d.find_element(By.ID, "rule_value").get_attribute("value") == "10k")
            self.assertEqual(Select(driver.find_element(By.ID, "rule_type")).first_selected_option.text,
                             "File Size")
            self.assertEqual(Select(driver.find_element(By.ID, "rule_operator")).first_selected_option.text,
                             "Greater Than")
            self.assertTrue(driver.find_element(By.ID, "units_row").is_displayed())
            self.check_page("u07-rule-form-as-typed-" + round)
        self.click("input[value='Cancel']")
        self.wait_url("edit_command?")
        self.assertNotIn("File Size", driver.find_element(By.CSS_SELECTOR, "table.command_rules").text)

        # An e-mail action with text that is no address.
        driver.get("%s/add_command_action?sid=%s&cid=%d" % (self.base(), sid, cid))
        Select(driver.find_element(By.NAME, "action_type")).select_by_visible_text("Send Text Notification To")
        value = driver.find_element(By.ID, "action_value")
        value.clear()
        value.send_keys("the boss")
        self.click("input[type=submit]")
        browser_test.wait_for(driver, lambda d: "E-mail Address is not" in self.message())
        self.check_page("u08-email-refused")

        # The search runs; its results filtered, then Back from another page: no form is posted again.
        self.run_trovix("-server_start_command", "Text")
        self.wait_command_done("Text")
        self.open("command_results", sid, "u09-results", cid=cid)
        driver.find_element(By.CSS_SELECTOR, "input[name='filters'][value='TXT']").click()
        self.click("input[type=submit][value='Set Filter']")
        browser_test.wait_for(driver, lambda d: "Filter Active" in d.find_element(By.CSS_SELECTOR, "div.caption").text)
        self.assertIn("command_results?", driver.current_url)
        self.check_page("u10-filtered")
        self.click("input[value='Properties']")
        self.wait_url("report_details?")
        driver.back()
        browser_test.wait_for(driver, lambda d: "Filter Active" in d.find_element(By.CSS_SELECTOR, "div.caption").text)
        self.check_page("u11-back-on-the-filtered-page")
        # A page past the last shows the last one.
        self.open("command_results", sid, "u12-page-past-the-end", cid=cid, page=99)
        self.assertTrue(driver.find_elements(By.CSS_SELECTOR, "table.search_results tr"))

        # The reports folder must be a folder the server can write to.
        driver.get("%s/server_options?sid=%s" % (self.base(), sid))
        field = driver.find_element(By.NAME, "reports_dir")
        field.clear()
        field.send_keys(os.path.join(tree, "a.txt"))
        self.click("input[type='submit']")
        browser_test.wait_for(driver, lambda d: "Report Files Directory is not a folder" in self.message())
        self.check_page("u13-reports-folder-refused")
        # A folder that was fine and became a file: the export fails and its page says why.
        folder = os.path.join(self.web.root, "exports")
        os.mkdir(folder)
        driver.get("%s/server_options?sid=%s" % (self.base(), sid))
        field = driver.find_element(By.NAME, "reports_dir")
        field.clear()
        field.send_keys(folder)
        self.click("input[type='submit']")
        self.wait_url("restart_server?")
        os.rmdir(folder)
        with open(folder, "w") as f:
            f.write("x")
        self.open("command_results", sid, "u14-results-again", cid=cid)
        self.click("input[value='Save Report']")
        self.wait_url("save_report?")
        Select(driver.find_element(By.NAME, "report_format")).select_by_value("2")
        self.click("input[type=submit][value='Save']")
        self.wait_url("wtask?")
        browser_test.wait_for(driver, lambda d: "Not a directory" in d.find_element(By.ID, "status_string").text)
        self.assertIn("Operation Failed! Cannot save report file - " + folder,
                      driver.find_element(By.ID, "status_string").text)
        # The page's poll shows the failure's icon, not the check of a finished export.
        browser_test.wait_for(
            driver, lambda d: d.find_element(By.ID, "status_image").get_attribute("src").endswith("job_failed.png"))
        self.assertTrue(driver.execute_script("return document.getElementById('status_image').naturalWidth;"))
        self.check_page("u15-export-failed-with-its-reason")

        # The server account's password.
        driver.get("%s/setup_login?sid=%s" % (self.base(), sid))
        for name, text in (("username", "operator"), ("password", "short"), ("cpassword", "short")):
            driver.find_element(By.NAME, name).send_keys(text)
        self.click("input[type='submit']")
        browser_test.wait_for(driver, lambda d: "at least 8 characters" in self.message())
        self.check_page("u16-password-refused")

        # The quick search: "*.txt" under Equals is refused, naming Wildcard.
        driver.get("%s/search?sid=%s" % (self.base(), sid))
        Select(driver.find_element(By.ID, "search_locations_mode")).select_by_value("1")
        driver.find_element(By.ID, "search_locations_value").send_keys(tree)
        rid = driver.find_element(By.CSS_SELECTOR, "[id^='rule_value_']").get_attribute("id")[len("rule_value_"):]
        Select(driver.find_element(By.ID, "rule_operator_" + rid)).select_by_visible_text("Equals")
        driver.find_element(By.ID, "rule_value_" + rid).send_keys("*.txt")
        self.click("#search_button")
        browser_test.wait_for(driver, lambda d: "holds wildcard characters" in self.message())
        self.check_page("u17-equals-wildcard-refused")

        # Restart: the page says so and leads to the login, not to "Session ID is invalid.".
        driver.get("%s/restart_server?sid=%s" % (self.base(), sid))
        self.click("input[value='Yes']")
        browser_test.wait_for(driver, lambda d: "restarts now" in self.message())
        self.check_page("u18-restarting")
        self.assertTrue(driver.find_elements(By.CSS_SELECTOR, "a.button[href='login']"))


if __name__ == "__main__":
    browser_test.PROGRAM = sys.argv[1]
    browser_test.ARTIFACTS = sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
