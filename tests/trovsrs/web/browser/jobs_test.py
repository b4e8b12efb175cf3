#!/usr/bin/python3
"""The periodic job pages of the built trovsrs in headless Chromium: adds a job through its form, sees its
row and its status cell refreshed by the page's poll, and enables and disables it through the row's forms.
Usage: jobs_test.py <path of trovsrs> <artifacts folder> [unittest arguments]"""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test  # noqa: E402
import trovcfg  # noqa: E402  (on the path through browser_test's webserver)
import webserver  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

WAIT = browser_test.WAIT
COMMAND_ID = 7
# The status of an armed job: the local time of its next run.
NEXT_RUN = r"^\d{4}-\d\d-\d\d 09:30$"


def add_command(conf, command_id, name):
    """Adds a command to the stored configuration (the server is stopped)."""
    file_type, root = trovcfg.load(conf)
    commands = root.field("CommandList")
    commands.children.append(trovcfg.Node(trovcfg.KIND_OBJECT, name, children=[
        trovcfg.Node(trovcfg.KIND_TEXT, "Id", str(command_id).encode()),
        trovcfg.Node(trovcfg.KIND_TEXT, "Name", name.encode()),
    ]))
    trovcfg.save(conf, file_type, root)


class JobsTest(browser_test.BrowserTest):
    # This script walks the job pages only.
    test_walk_every_route = None

    def login(self):
        driver = self.driver
        driver.get(self.base() + "/login")
        driver.find_element(By.NAME, "username").send_keys(self.web.user)
        driver.find_element(By.NAME, "password").send_keys(self.web.password)
        driver.find_element(By.CSS_SELECTOR, "input[type=submit]").click()
        WebDriverWait(driver, WAIT).until(lambda d: "status?sid=" in d.current_url)
        return driver.current_url.split("sid=", 1)[1]

    def status_cell(self):
        return self.driver.find_element(By.CSS_SELECTOR, "#periodic_jobs tr[jid] td.job_status")

    def click_row_button(self, caption):
        row = self.driver.find_element(By.CSS_SELECTOR, "#periodic_jobs tr[jid]")
        buttons = [b for b in row.find_elements(By.CSS_SELECTOR, "form.job_switch button") if b.text == caption]
        self.assertEqual(len(buttons), 1, caption)
        buttons[0].click()

    def test_add_a_job_see_its_status_refresh_and_switch_it(self):
        self.web.stop()
        user_conf = os.path.join(self.web.state, "trovsrs.cfg")
        add_command(user_conf, COMMAND_ID, "Docs")
        add_command(user_conf, COMMAND_ID + 1, webserver.HOSTILE)
        add_command(user_conf, COMMAND_ID + 2, "Quarterly_archive_" * 7)
        self.web.start()
        driver = self.driver
        sid = self.login()

        driver.get(self.base() + "/periodic_jobs?sid=" + sid)
        self.assertIn("No periodic file search operations scheduled.", driver.page_source)
        self.check_page("jobs-01-empty")
        driver.find_element(By.LINK_TEXT, "Add").click()
        WebDriverWait(driver, WAIT).until(lambda d: "add_job?sid=" in d.current_url)

        # The unit decides which of time and day the form sends.
        units = Select(driver.find_element(By.ID, "job_units"))
        units.select_by_value("1")
        self.assertFalse(driver.find_element(By.ID, "job_time").is_enabled())
        self.assertFalse(driver.find_element(By.ID, "job_day").is_enabled())
        units.select_by_value("3")
        self.assertTrue(driver.find_element(By.ID, "job_time").is_enabled())
        self.assertFalse(driver.find_element(By.ID, "job_day").is_enabled())

        driver.find_element(By.NAME, "job_name").send_keys("Morning <b>run</b>")
        value = driver.find_element(By.NAME, "job_value")
        value.clear()
        value.send_keys("1")
        time_field = driver.find_element(By.ID, "job_time")
        time_field.clear()
        time_field.send_keys("09:30")
        driver.find_element(By.CSS_SELECTOR, "input[name=job_commands][value='%d']" % COMMAND_ID).click()
        # A long command name stays inside the form, and the form inside the page's column.
        widths = driver.execute_script(
            "var label = document.querySelector(\"input[name=job_commands][value='%d']\").parentNode;"
            "var content = document.getElementById('content');"
            "return [label.getBoundingClientRect().right,"
            "        document.querySelector('table.periodic_job').getBoundingClientRect().right,"
            "        content.getBoundingClientRect().right - parseFloat(getComputedStyle(content).paddingRight)];"
            % (COMMAND_ID + 2))
        self.assertLessEqual(widths[0], widths[1], widths)
        self.assertLessEqual(widths[1], widths[2], widths)
        self.assertIn("the job is saved but does not run until it is enabled",
                      driver.find_element(By.CSS_SELECTOR, "table.periodic_job").text)
        self.check_page("jobs-02-form")
        driver.find_element(By.CSS_SELECTOR, "input[type=submit][value=Save]").click()
        WebDriverWait(driver, WAIT).until(lambda d: "periodic_jobs?sid=" in d.current_url)

        rows = driver.find_elements(By.CSS_SELECTOR, "#periodic_jobs tr[jid]")
        self.assertEqual(len(rows), 1)
        self.assertEqual(rows[0].find_element(By.CSS_SELECTOR, "a").text, "Morning <b>run</b>")
        self.assertEqual(self.status_cell().text, "Disabled")
        self.check_page("jobs-03-added")

        # The page's poll writes the cell again from get_jobs_status.
        driver.execute_script("arguments[0].textContent = 'stale';", self.status_cell())
        browser_test.wait_for(driver, lambda d: self.status_cell().text == "Disabled")

        self.click_row_button("Enable")
        browser_test.wait_for(driver, lambda d: re.match(NEXT_RUN, self.status_cell().text))
        self.check_page("jobs-04-enabled")
        driver.execute_script("arguments[0].textContent = 'stale';", self.status_cell())
        browser_test.wait_for(driver, lambda d: re.match(NEXT_RUN, self.status_cell().text))

        self.click_row_button("Disable")
        browser_test.wait_for(driver, lambda d: self.status_cell().text == "Disabled")
        self.check_page("jobs-05-disabled")

        # The form of the stored job shows what was saved; the server keeps it over a restart.
        driver.find_element(By.CSS_SELECTOR, "#periodic_jobs tr[jid] a").click()
        WebDriverWait(driver, WAIT).until(lambda d: "edit_job?sid=" in d.current_url)
        self.assertEqual(driver.find_element(By.ID, "job_time").get_attribute("value"), "09:30")
        self.assertTrue(driver.find_element(
            By.CSS_SELECTOR, "input[name=job_commands][value='%d']" % COMMAND_ID).is_selected())
        self.check_page("jobs-06-edit")
        self.assertEqual(self.web.stop(), 0)
        _, root = trovcfg.load(user_conf)
        jobs = root.field("PeriodicJobs").children
        self.assertEqual([job.field("JobName").value for job in jobs], [b"Morning <b>run</b>"])
        self.assertEqual(jobs[0].field("TimeOfDay").value, b"09:30")


if __name__ == "__main__":
    browser_test.PROGRAM = sys.argv[1]
    browser_test.ARTIFACTS = sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
