#!/usr/bin/python3
"""The report pages of the built trovsrs in headless Chromium, on a report that a real search made (the
command added and run through trovix over the control protocol): the results with hostile file names,
a category filter, the export of the filtered report as CSV through the web task page, and its download.
Usage: reports_test.py <path of trovsrs> <artifacts folder> [unittest arguments]"""

import http.client
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

WAIT = browser_test.WAIT
STARTED = r"Trovix Server v\S+ Started on - (\S+):(\d+)$"
SVG_NAME = "<svg onload=alert(1)>.txt"
QUOTE_NAME = "a'b\"c&d.txt"


class ReportsTest(browser_test.BrowserTest):
    # The route walk is browser_test's own case.
    test_walk_every_route = None

    def make_report(self):
        """Adds and runs a search command through trovix; the tree holds three .txt files and a .log."""
        tree = os.path.join(self.web.root, "tree")
        os.makedirs(tree)
        for name in (SVG_NAME, QUOTE_NAME, "plain.txt", "notes.log"):
            with open(os.path.join(tree, name), "w") as f:
                f.write("x" * 10)
        port = self.web.server.wait_line(STARTED).group(2)
        password_file = os.path.join(self.web.root, "password")
        with open(password_file, "w") as f:
            f.write(self.web.password)
        os.chmod(password_file, 0o600)
        env = dict(os.environ)
        for name in ("TROVIX_PASSWORD", "TROVIX_USER_PASSWORD", "TROVIX_CONFIG_DIR"):
            env.pop(name, None)
        env["XDG_CONFIG_HOME"] = os.path.join(self.web.root, "xdg-config")
        env["XDG_DATA_HOME"] = os.path.join(self.web.root, "xdg-data")
        trovix = os.path.join(os.path.dirname(os.path.abspath(browser_test.PROGRAM)), "trovix")
        for words in (["-server_add_command", "Hostile", "-dir", tree, "-pattern", "*"],
                      ["-server_execute_command", "Hostile"]):
            proc = subprocess.run([trovix] + words + ["-port", port, "-password_file", password_file],
                                  stdin=subprocess.DEVNULL, capture_output=True, env=env, cwd=self.web.root,
                                  timeout=120)
            self.assertEqual(proc.returncode, 0, proc.stdout.decode() + proc.stderr.decode())

    def login(self):
        driver = self.driver
        driver.get(self.base() + "/login")
        driver.find_element(By.NAME, "username").send_keys(self.web.user)
        driver.find_element(By.NAME, "password").send_keys(self.web.password)
        driver.find_element(By.CSS_SELECTOR, "input[type=submit]").click()
        WebDriverWait(driver, WAIT).until(lambda d: "status?sid=" in d.current_url)
        return driver.current_url.split("sid=", 1)[1]

    def caption(self):
        return self.driver.find_element(By.CSS_SELECTOR, "div.caption").text

    @staticmethod
    def download_link(driver):
        """The text and address of the task page's link, read from one element."""
        link = driver.find_element(By.CSS_SELECTOR, "#status_string a")
        return link.text, link.get_attribute("href")

    def test_filter_export_and_download(self):
        self.make_report()
        driver = self.driver
        sid = self.login()

        driver.get(self.base() + "/view_reports?sid=" + sid)
        self.check_page("reports-01-list")
        rows = driver.find_elements(By.CSS_SELECTOR, "table.reports tr")
        self.assertEqual([row.get_attribute("class") for row in rows], ["qvr"])
        driver.find_element(By.CSS_SELECTOR, "table.reports a.nf").click()
        WebDriverWait(driver, WAIT).until(lambda d: "view_report?" in d.current_url)
        self.check_page("reports-02-results")
        self.assertRegex(self.caption(), r"^Hostile - 4 Results, ")
        links = [a.text for a in driver.find_elements(By.CSS_SELECTOR, "table.search_results a")]
        self.assertIn(SVG_NAME, links)
        self.assertIn(QUOTE_NAME, links)

        # The result page of the hostile name shows it as text.
        driver.find_element(By.LINK_TEXT, SVG_NAME).click()
        WebDriverWait(driver, WAIT).until(lambda d: "search_result?" in d.current_url)
        self.check_page("reports-03-result")
        cells = [td.text for td in driver.find_elements(By.CSS_SELECTOR, "table.results td")]
        self.assertIn(SVG_NAME, cells)
        driver.back()
        WebDriverWait(driver, WAIT).until(lambda d: "view_report?" in d.current_url)

        # Tick the TXT category and set the filter.
        driver.find_element(By.CSS_SELECTOR, "input[name='filters'][value='TXT']").click()
        driver.find_element(By.CSS_SELECTOR, "input[type=submit][value='Set Filter']").click()
        browser_test.wait_for(driver, lambda d: " - Filter Active" in self.caption())
        self.check_page("reports-04-filtered")
        self.assertRegex(self.caption(), r"^Hostile - 3 Results, .* - Filter Active$")
        links = [a.text for a in driver.find_elements(By.CSS_SELECTOR, "table.search_results a")]
        self.assertNotIn("notes.log", links)

        # Save the (filtered) report as CSV: the web task page follows the export to its link.
        driver.find_element(By.CSS_SELECTOR, "input[value='Save Report']").click()
        WebDriverWait(driver, WAIT).until(lambda d: "save_report?" in d.current_url)
        self.check_page("reports-05-save")
        Select(driver.find_element(By.NAME, "report_format")).select_by_value("2")
        driver.find_element(By.CSS_SELECTOR, "input[type=submit][value='Save']").click()
        WebDriverWait(driver, WAIT).until(lambda d: "wtask?" in d.current_url)
        # The page's poll replaces the status while the task runs: every read finds its element anew.
        browser_test.wait_for(
            driver, lambda d: d.find_element(By.ID, "status_image").get_attribute("src").endswith("job_completed.png"))
        self.check_page("reports-06-task")
        text, href = browser_test.wait_for(driver, self.download_link)
        self.assertEqual(text, "Download Report File")
        self.assertRegex(href, r"/reports/trovix_report_\d+_\d{8}_\d{6}\.csv\?sid=" + sid + "$")

        target = href[len(self.base()):]
        connection = http.client.HTTPConnection("127.0.0.1", self.web.port, timeout=WAIT)
        try:
            connection.request("GET", target, headers={"Cookie": "trovix_sid=" + sid})
            response = connection.getresponse()
            body = response.read().decode("utf-8", "replace")
            self.assertEqual(response.status, 200)
            self.assertIn("attachment", response.getheader("Content-Disposition"))
        finally:
            connection.close()
        self.assertIn(SVG_NAME, body)
        self.assertIn("plain.txt", body)
        self.assertNotIn("notes.log", body)
        # Without the session cookie the file is refused.
        connection = http.client.HTTPConnection("127.0.0.1", self.web.port, timeout=WAIT)
        try:
            connection.request("GET", target)
            refused = connection.getresponse().read().decode("utf-8", "replace")
        finally:
            connection.close()
        self.assertIn("Session ID is invalid.", refused)
        self.assertNotIn(SVG_NAME, refused)

        # Close leads back to the report list.
        driver.find_element(By.CSS_SELECTOR, "input[value='Close']").click()
        WebDriverWait(driver, WAIT).until(lambda d: "view_reports?" in d.current_url)
        self.check_page("reports-07-back")

        # A filter that finds nothing (a size class none of the files is in) keeps its controls.
        driver.find_element(By.CSS_SELECTOR, "table.reports a.nf").click()
        WebDriverWait(driver, WAIT).until(lambda d: "view_report?" in d.current_url)
        driver.execute_script(
            "var box = document.querySelector(\"input[name='filters']\");"
            "box.value = 'Huge Files (More Than 1 GB)'; box.checked = true;"
            "var mode = document.querySelector(\"select[name='filter_mode']\");"
            "var option = document.createElement('option'); option.value = '102'; mode.appendChild(option);"
            "mode.value = '102';")
        driver.find_element(By.CSS_SELECTOR, "input[type=submit][value='Set Filter']").click()
        browser_test.wait_for(driver, lambda d: self.caption().startswith("Hostile - 0 Results"))
        self.assertTrue(driver.find_elements(By.CSS_SELECTOR, ".warning_message"))
        self.assertTrue(driver.find_elements(By.CSS_SELECTOR, "input[value='Clear Filter']"))
        self.check_page("reports-08-filtered-empty")
        self.assertEqual(self.web.stop(), 0)

    def listed_rows(self):
        """The report list's rows as shown: (command, date, time, results, space)."""
        return [tuple(cell.text for cell in row.find_elements(By.TAG_NAME, "td")[1:6])
                for row in self.driver.find_elements(By.CSS_SELECTOR, "table.reports tr")]

    def test_database_mode_lists_the_report_as_the_files_do(self):
        self.make_report()
        driver = self.driver
        sid = self.login()
        # The server's own SQLite database file is enabled without a user name or password.
        driver.get(self.base() + "/setup_odbc?sid=" + sid)
        driver.find_element(By.NAME, "odbc_enable").click()
        driver.find_element(By.CSS_SELECTOR, "input[type=submit][value='Save']").click()
        browser_test.wait_for(driver, lambda d: "Configuration Updated" in d.find_element(By.ID, "content").text)
        self.check_page("reports-08-database-enabled")

        driver.get(self.base() + "/view_reports?sid=" + sid)
        self.check_page("reports-09-files-list")
        files = self.listed_rows()
        self.assertEqual(len(files), 1)
        driver.find_element(By.CSS_SELECTOR, "table.reports a[title='Save Report']").click()
        WebDriverWait(driver, WAIT).until(lambda d: "save_report?" in d.current_url)
        Select(driver.find_element(By.NAME, "report_format")).select_by_value("4")
        driver.find_element(By.CSS_SELECTOR, "input[type=submit][value='Save']").click()
        WebDriverWait(driver, WAIT).until(lambda d: "wtask?" in d.current_url)
        browser_test.wait_for(
            driver, lambda d: d.find_element(By.ID, "status_image").get_attribute("src").endswith("job_completed.png"))
        self.assertEqual(driver.find_element(By.ID, "status_string").text, "Report Saved To the SQL Database")

        driver.get(self.base() + "/view_reports?sid=" + sid)
        Select(driver.find_element(By.NAME, "reports_mode")).select_by_value("1")
        browser_test.wait_for(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "table.reports a.nf[href$='&rm=1']"))
        self.check_page("reports-10-database-list")
        self.assertEqual(self.listed_rows(), files)
        self.assertEqual(self.web.stop(), 0)


if __name__ == "__main__":
    browser_test.PROGRAM = sys.argv[1]
    browser_test.ARTIFACTS = sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
