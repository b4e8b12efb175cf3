#!/usr/bin/python3
"""The quick search page of the built trovsrs in headless Chromium: a folder, one rule picked through its
type list (and the attributes picker on the way), Search, and the browser lands on the new stored command,
which the server then runs to its end. Screenshots of the pages go to the artifacts folder.
Usage: quick_search_test.py <path of trovsrs> <artifacts folder> [unittest arguments]"""

import os
import re
import shutil
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test  # noqa: E402
import commands_test  # noqa: E402
import trovcfg  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402


class QuickSearchTest(commands_test.CommandPagesTest):
    # The command pages' own case is their script's test.
    test_command_built_in_the_browser_finds_what_find_finds = None

    def rule_id(self):
        return self.driver.find_element(By.CSS_SELECTOR, "#search_files tr[rid]").get_attribute("rid")

    def test_quick_search_lands_on_the_new_command(self):
        tree = self.make_tree()
        sid = self.login()
        driver = self.driver

        self.open("search", sid, "q01-search")
        self.assertFalse(driver.find_element(By.ID, "search_locations_value").is_displayed())
        Select(driver.find_element(By.ID, "search_locations_mode")).select_by_value("1")
        value = driver.find_element(By.ID, "search_locations_value")
        self.assertTrue(value.is_displayed())
        value.send_keys(tree)

        # The type list rebuilds the row without a round trip; the attributes picker is a page of its own.
        rid = self.rule_id()
        Select(driver.find_element(By.ID, "rule_type_" + rid)).select_by_visible_text("File Size")
        self.assertTrue(driver.find_element(By.ID, "rule_units_" + rid).is_displayed())
        Select(driver.find_element(By.ID, "rule_type_" + rid)).select_by_visible_text("File Attributes")
        self.assertTrue(driver.find_element(By.ID, "select_value_" + rid).is_displayed())
        self.check_page("q02-search-attributes-row")
        self.click("#select_value_" + rid)
        WebDriverWait(driver, browser_test.WAIT).until(lambda d: d.find_elements(By.ID, "attributes_form"))
        self.check_page("q03-select-attributes")
        self.click("input[name='attr'][value='2']")
        self.click("#submit_button")
        self.wait_url("search?sid=")
        self.check_page("q04-search-after-picker")
        # The folder stayed; the row is back to a name rule.
        self.assertEqual(driver.find_element(By.ID, "search_locations_value").get_attribute("value"), tree)
        rid = self.rule_id()
        self.assertEqual(driver.find_element(By.ID, "rule_value_" + rid).get_attribute("value"), "Hidden")
        Select(driver.find_element(By.ID, "rule_type_" + rid)).select_by_visible_text("File Name")
        Select(driver.find_element(By.ID, "rule_operator_" + rid)).select_by_visible_text("Wildcard")
        field = driver.find_element(By.ID, "rule_value_" + rid)
        field.clear()
        field.send_keys("*.txt")
        self.click("#search_button")

        self.wait_url("command?sid=")
        landed = re.search(r"/command\?sid=([0-9a-f]{32})&cid=(\d+)$", driver.current_url)
        self.assertIsNotNone(landed, driver.current_url)
        self.assertEqual(landed.group(1), sid)
        self.check_page("q05-landed")

        # The stored command runs to its end on the server.
        out = self.wait_command_done("Search Directory")
        self.assertIn("Search Directory", out)
        # The page landed on that command (looked up through its rename form, which a running command
        # does not show).
        self.assertEqual(self.command_id(sid, "Search Directory"), int(landed.group(2)))

        self.assertEqual(self.web.stop(), 0)

    def test_category_picker_lists_the_classes_of_a_long_group_name(self):
        # A group name whose encoded form is longer than a request line the server takes.
        group = "Gr\u00fcppe " * 30
        self.assertGreater(len(urllib.parse.quote(group)), 300)
        plugins = os.path.join(self.web.root, "plugins")
        os.makedirs(plugins)
        with open(os.path.join(plugins, "long.xml"), "w", encoding="utf-8") as f:
            f.write("<?xml version='1.0' encoding='UTF-8'?>\n"
                    "<classification-plugin name='Long Names' version='1.0' mode='MANUAL'>"
                    "<group name='%s'><class name='Notes'><rules logic='OR'>"
                    "<extension op='EQ'>TXT</extension></rules></class></group>"
                    "</classification-plugin>\n" % group)
        # The plug-in list is taken from that folder when the server first makes its state.
        self.assertEqual(self.web.stop(), 0)
        trovcfg.set_field(self.web.conf, "PluginsDir", plugins)
        shutil.rmtree(self.web.state)
        self.web.password = None
        self.web.start()
        sid = self.login()
        driver = self.driver

        self.open("search", sid, "q06-search-for-category")
        rid = self.rule_id()
        Select(driver.find_element(By.ID, "rule_type_" + rid)).select_by_value("14")
        self.click("#select_value_" + rid)
        WebDriverWait(driver, browser_test.WAIT).until(lambda d: d.find_elements(By.ID, "category_1"))
        Select(driver.find_element(By.ID, "plugin")).select_by_value("Long Names")
        WebDriverWait(driver, browser_test.WAIT).until(
            lambda d: len(Select(d.find_element(By.ID, "category_1")).options) > 1)
        Select(driver.find_element(By.ID, "category_1")).select_by_value(group)
        WebDriverWait(driver, browser_test.WAIT).until(
            lambda d: [o.get_attribute("value") for o in Select(d.find_element(By.ID, "category_2")).options]
            == ["", "Notes"])
        self.check_page("q07-category-of-a-long-group")
        self.assertEqual(self.web.stop(), 0)


if __name__ == "__main__":
    browser_test.PROGRAM = sys.argv[1]
    browser_test.ARTIFACTS = sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
