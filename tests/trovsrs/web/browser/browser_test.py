#!/usr/bin/python3
"""The web interface of the built trovsrs in headless Chromium: logs in, walks every GET route of the
table with the session, and fails on a console error, an answer of 5xx or a hostile name that became
markup. A screenshot of every page goes to the artifacts folder.
Usage: browser_test.py <path of trovsrs> <artifacts folder> [unittest arguments]"""

import http.client
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import webserver  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import NoAlertPresentException, NoSuchElementException  # noqa: E402
from selenium.common.exceptions import StaleElementReferenceException, WebDriverException  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

PROGRAM = None
ARTIFACTS = None
WAIT = webserver.server_test.WAIT

# Markup a hostile name would make if it reached a page unescaped.
INJECTED = "img[src='x'], [onerror], [onclick], [onload]"


# What the browser says of a read that a page replaced or rebuilt under it.
TRANSIENT = ("does not belong to the document", "aborted by navigation")


def wait_for(driver, condition):
    """Waits for a condition that reads the page's elements while a form just sent replaces the page: an
    element found on the old page and gone meanwhile counts as not yet. The browser tells the same in its
    own words when a poll rebuilds the element between its lookup and its read (a node no longer in the
    document) or when the page is replaced while it is read (aborted by navigation)."""
    def holds(d):
        try:
            return condition(d)
        except WebDriverException as e:
            if any(words in str(e) for words in TRANSIENT):
                return False
            raise
    return WebDriverWait(driver, WAIT, ignored_exceptions=(NoSuchElementException, StaleElementReferenceException)
                         ).until(holds)


def make_driver(root):
    """Headless Chromium. Its own temporary folders go below root, which the test removes: in the caller's
    TMPDIR they stayed behind, one per run."""
    tmp = os.path.join(root, "browser-tmp")
    os.makedirs(tmp, exist_ok=True)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1280,900", "--no-first-run", "--disable-extensions",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--metrics-recording-only", "--no-default-browser-check"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service("/usr/bin/chromedriver", env=dict(os.environ, TMPDIR=tmp))
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_page_load_timeout(WAIT)
    return driver


class BrowserTest(unittest.TestCase):
    def setUp(self):
        self.web = webserver.WebServer(PROGRAM)
        self.web.start()
        self.driver = make_driver(self.web.root)
        os.makedirs(ARTIFACTS, exist_ok=True)

    def tearDown(self):
        self.driver.quit()
        self.web.close()

    def base(self):
        return "http://127.0.0.1:%d" % self.web.port

    def check_page(self, name, console=True, allowed=None):
        """A screenshot, then the console (unless told not to; allowed: a pattern of the messages that are
        expected there), alerts and injected markup of the page now shown."""
        self.driver.save_screenshot(os.path.join(ARTIFACTS, name + ".png"))
        try:
            alert = self.driver.switch_to.alert
            self.fail("%s: an alert opened: %r" % (name, alert.text))
        except NoAlertPresentException:
            pass
        errors = [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"
                  and not (allowed and re.search(allowed, entry["message"]))]
        if console:
            self.assertEqual(errors, [], name)
        injected = self.driver.execute_script("return document.querySelectorAll(arguments[0]).length;", INJECTED)
        self.assertEqual(injected, 0, name)

    def status_of(self, target, cookie):
        connection = http.client.HTTPConnection("127.0.0.1", self.web.port, timeout=WAIT)
        try:
            connection.request("GET", target, headers={"Cookie": cookie})
            return connection.getresponse().status
        finally:
            connection.close()

    def test_walk_every_route(self):
        started = time.monotonic()
        driver = self.driver
        driver.get(self.base() + "/")
        self.check_page("00-root")
        driver.find_element(By.LINK_TEXT, "Login").click()
        WebDriverWait(driver, WAIT).until(expected_conditions.presence_of_element_located((By.NAME, "username")))
        self.check_page("01-login")
        # Cancel leads back to "/" through the page's script (no inline handler).
        driver.find_element(By.CSS_SELECTOR, "input[value='Cancel']").click()
        WebDriverWait(driver, WAIT).until(lambda d: d.current_url == self.base() + "/")
        driver.get(self.base() + "/login")
        driver.find_element(By.NAME, "username").send_keys(self.web.user)
        driver.find_element(By.NAME, "password").send_keys(self.web.password)
        driver.find_element(By.CSS_SELECTOR, "input[type=submit]").click()
        WebDriverWait(driver, WAIT).until(lambda d: "status?sid=" in d.current_url)
        sid = driver.current_url.split("sid=", 1)[1]
        self.assertRegex(sid, r"^[0-9a-f]{32}$")
        cookie = driver.get_cookie("trovix_sid")
        self.assertIsNotNone(cookie)
        self.assertEqual(cookie["value"], sid)
        self.assertTrue(cookie["httpOnly"])
        self.assertEqual(cookie.get("sameSite"), "Strict")
        cookie_header = "trovix_sid=" + sid

        for number, route in enumerate(webserver.ROUTES, start=2):
            target = "/%s?sid=%s%s" % (route, sid, webserver.ROUTE_IDS)
            self.assertLess(self.status_of(target, cookie_header), 500, route)
            driver.get(self.base() + target)
            # A poll for an id that names no command answers 404, which the console reports; so does a page
            # for an id that names nothing.
            self.check_page("%02d-%s" % (number, route), console=route not in webserver.XML_ROUTES,
                            allowed=r"status of 404" if route in webserver.NOT_FOUND_ROUTES else
                            r"status of 403" if route in webserver.TOKEN_ROUTES else None)
            if route != "login" and route not in webserver.XML_ROUTES:
                self.assertTrue(driver.find_elements(By.CSS_SELECTOR, "#header .header_menu"), route)

        # The logout page asks, and its button ends the session; the old link is refused after it.
        driver.get(self.base() + "/logout?sid=" + sid)
        self.check_page("89-logout")
        driver.find_element(By.CSS_SELECTOR, "form.logout_confirm button").click()
        WebDriverWait(driver, WAIT).until(lambda d: d.current_url == self.base() + "/")
        self.check_page("90-logged-out")
        # The browser's Back says that the session ended (not that cookies are blocked), with the login.
        driver.back()
        wait_for(driver, lambda d: "it was logged out" in d.find_element(By.CSS_SELECTOR, ".error_message").text)
        self.check_page("90-back-after-logout", allowed=r"status of 401")
        self.assertNotIn("cookie", driver.find_element(By.ID, "content").text)
        driver.find_element(By.LINK_TEXT, "Login").click()
        wait_for(driver, lambda d: d.find_element(By.NAME, "username"))
        driver.get(self.base() + "/about?sid=" + sid)
        self.assertIn("Session ID is invalid.", driver.page_source)
        # Answered 401, with a way back to the login.
        self.check_page("91-old-session", allowed=r"status of 401")
        self.assertTrue(driver.find_elements(By.CSS_SELECTOR, ".error_message a.button[href='/login']"))
        print("browser walk: %d pages in %.1f s" % (len(webserver.ROUTES) + 5, time.monotonic() - started))
        self.assertEqual(self.web.stop(), 0)


if __name__ == "__main__":
    PROGRAM = sys.argv[1]
    ARTIFACTS = sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
