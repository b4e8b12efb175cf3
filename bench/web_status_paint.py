#!/usr/bin/python3
"""The status page and its poll with many commands, in headless Chromium: for each command count, the bytes
of the page, the time to first contentful paint, to the end of the load event and until the rows are
shown; then the longest task of the page's polls of /commands that follow (median of RUNS). The commands are
written into the server's state file (copies of one made on the web, each with three input folders) while
the server is stopped, as many as a large installation holds.
Usage: /usr/bin/python3 bench/web_status_paint.py <build folder> [counts, comma-separated] [runs]"""

import copy
import os
import re
import statistics
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "trovsrs", "web", "browser"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "trovsrs"))
import browser_test  # noqa: E402
import trovcfg  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

TIMING = """
const nav = performance.getEntriesByType('navigation')[0];
const paint = performance.getEntriesByName('first-contentful-paint')[0] ||
              performance.getEntriesByName('first-paint')[0];
return [nav.decodedBodySize, paint ? paint.startTime : -1, nav.loadEventEnd,
        document.querySelectorAll('#commands_table tr[cid]').length];
"""

# The page's polls over a few seconds: the longest task on the main thread while they run (the page's
# script handling one /commands reply, which the user feels as a page that does not answer).
POLLS = """
const done = arguments[arguments.length - 1];
let longest = 0;
const observer = new PerformanceObserver(list => {
  for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
});
observer.observe({entryTypes: ['longtask']});
setTimeout(() => { observer.disconnect(); done(longest); }, 4000);
"""


def fill(web, count):
    """Stops the server, writes count commands into its state file and starts it again."""
    web.stop()
    path = os.path.join(web.state, "trovsrs.cfg")
    file_type, root = trovcfg.load(path)
    commands = root.field("CommandList")
    seed = commands.children[0]
    commands.children = []
    for k in range(count):
        command = copy.deepcopy(seed)
        command.name = "Command %05d" % k
        command.field("Id").value = str(k).encode()
        command.field("Name").value = command.name.encode()
        inputs = command.field("Inputs")
        inputs.children = []
        for folder in ("/srv/data/projects/%05d" % k, "/srv/data/archive", "/home/shared/documents"):
            inputs.children.append(trovcfg.Node(trovcfg.KIND_OBJECT, "Input", children=[
                trovcfg.Node(trovcfg.KIND_TEXT, "Kind", b"0"),
                trovcfg.Node(trovcfg.KIND_TEXT, "Path", folder.encode())]))
        commands.children.append(command)
    trovcfg.save(path, file_type, root)
    web.start()


def main():
    build = os.path.abspath(sys.argv[1])
    counts = [int(c) for c in (sys.argv[2] if len(sys.argv) > 2 else "1000,5000,20000").split(",")]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    program = os.path.join(build, "bin", "trovsrs")
    browser_test.PROGRAM = program
    web = browser_test.webserver.WebServer(program)
    driver = None
    try:
        web.start()
        _, _, sid, cookie = web.login()
        _, _, body = web.request("GET", "/add_command?sid=" + sid, cookie=cookie)
        token = re.search(rb"name='token' value='([0-9a-f]+)'", body).group(1).decode()
        web.request("POST", "/add_command?sid=" + sid, cookie=cookie,
                    body=urllib.parse.urlencode({"token": token, "command_name": "Seed"}))
        driver = browser_test.make_driver(web.root)
        driver.set_page_load_timeout(300)
        driver.set_script_timeout(300)
        print("%d loads per count, median; 'rows ms': until the rows are there; 'poll ms': the longest task "
              "of the page's polls over 4 s after that (0: none over 50 ms)" % runs)
        print("%8s %10s %10s %10s %10s %10s %10s" % ("commands", "bytes", "fetch ms", "FCP ms", "load ms",
                                                    "rows ms", "poll ms"))
        for count in counts:
            fill(web, count)
            base = "http://127.0.0.1:%d" % web.port
            driver.get(base + "/login")
            driver.find_element(By.NAME, "username").send_keys(web.user)
            driver.find_element(By.NAME, "password").send_keys(web.password)
            driver.find_element(By.CSS_SELECTOR, "input[type=submit]").click()
            WebDriverWait(driver, 300).until(lambda d: "status?sid=" in d.current_url)
            sid = driver.current_url.split("sid=", 1)[1]
            fetches, paints, loads, shown, polls = [], [], [], [], []
            size_bytes = rows = 0
            for _ in range(runs):
                started = time.monotonic()
                status, _, page = web.request("GET", "/status?sid=" + sid, cookie="trovix_sid=" + sid)
                fetches.append((time.monotonic() - started) * 1000)
                assert status == 200 and page
            for _ in range(runs):
                driver.get("about:blank")
                started = time.monotonic()
                driver.get(base + "/status?sid=" + sid)
                WebDriverWait(driver, 300).until(
                    lambda d: d.execute_script("return document.querySelectorAll('#commands_table tr[cid]')"
                                               ".length") == count)
                shown.append((time.monotonic() - started) * 1000)
                size_bytes, paint, load, rows = driver.execute_script(TIMING)
                paints.append(paint)
                loads.append(load)
                polls.append(driver.execute_async_script(POLLS))
            print("%8d %10d %10.0f %10.0f %10.0f %10.0f %10.0f" % (
                count, size_bytes, statistics.median(fetches), statistics.median(paints),
                statistics.median(loads), statistics.median(shown), statistics.median(polls)), flush=True)
            assert rows == count
    finally:
        if driver:
            driver.quit()
        web.close()


if __name__ == "__main__":
    main()
