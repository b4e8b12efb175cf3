#!/usr/bin/python3
"""The results page of a 10,000-result report in headless Chromium: for each page size, the bytes of the
page, the time to first contentful paint and to the end of the load event (median of RUNS loads, fresh
tab state each time). The default page size of the results page is chosen from these figures.
Usage: /usr/bin/python3 bench/web_results_paint.py <build folder> [results] [runs]"""

import os
import statistics
import time
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "trovsrs", "web", "browser"))
import browser_test  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

STARTED = r"Trovix Server v\S+ Started on - (\S+):(\d+)$"
SIZES = (100, 500, 1000, 2000, 5000, 10000)

TIMING = """
const nav = performance.getEntriesByType('navigation')[0];
const paint = performance.getEntriesByName('first-contentful-paint')[0] ||
              performance.getEntriesByName('first-paint')[0];
return [nav.decodedBodySize, paint ? paint.startTime : -1, nav.loadEventEnd,
        document.querySelectorAll('table.search_results tr').length, nav.responseEnd - nav.requestStart];
"""


def main():
    build = os.path.abspath(sys.argv[1])
    results = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    program = os.path.join(build, "bin", "trovsrs")
    browser_test.PROGRAM = program
    web = browser_test.webserver.WebServer(program)
    driver = None
    try:
        web.start()
        tree = os.path.join(web.root, "tree")
        for k in range(results):
            folder = os.path.join(tree, "d%03d" % (k // 500))
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "file_%05d_name.txt" % k), "w") as f:
                f.write("x")
        port = web.server.wait_line(STARTED).group(2)
        password_file = os.path.join(web.root, "password")
        with open(password_file, "w") as f:
            f.write(web.password)
        os.chmod(password_file, 0o600)
        env = dict(os.environ)
        env["XDG_CONFIG_HOME"] = os.path.join(web.root, "xdg-config")
        env["XDG_DATA_HOME"] = os.path.join(web.root, "xdg-data")
        trovix = os.path.join(build, "bin", "trovix")
        for words in (["-server_add_command", "Many", "-dir", tree, "-pattern", "*.txt"],
                      ["-server_execute_command", "Many"]):
            proc = subprocess.run([trovix] + words + ["-port", port, "-password_file", password_file],
                                  stdin=subprocess.DEVNULL, capture_output=True, env=env, cwd=web.root, timeout=300)
            if proc.returncode:
                raise SystemExit(proc.stdout.decode() + proc.stderr.decode())
        driver = browser_test.make_driver()
        driver.set_page_load_timeout(300)
        base = "http://127.0.0.1:%d" % web.port
        driver.get(base + "/login")
        driver.find_element(By.NAME, "username").send_keys(web.user)
        driver.find_element(By.NAME, "password").send_keys(web.password)
        driver.find_element(By.CSS_SELECTOR, "input[type=submit]").click()
        WebDriverWait(driver, 20).until(lambda d: "status?sid=" in d.current_url)
        sid = driver.current_url.split("sid=", 1)[1]
        driver.get(base + "/view_reports?sid=" + sid)
        link = driver.find_element(By.CSS_SELECTOR, "table.reports a.nf").get_attribute("href")
        rid = link.split("rid=", 1)[1].split("&", 1)[0]
        print("%d results, %d loads per size, median; 'fetch ms': the page over plain HTTP, no browser"
              % (results, runs))
        print("%8s %10s %10s %10s %10s %10s %8s" % ("rows", "bytes", "fetch ms", "server ms", "FCP ms", "load ms",
                                                   "shown"))
        for size in SIZES:
            paints, loads, serves, fetches, size_bytes, shown = [], [], [], [], 0, 0
            target = "/view_report?sid=%s&rid=%s&rm=0&rows=%d" % (sid, rid, size)
            for _ in range(runs):
                started = time.monotonic()
                status, _, body = web.request("GET", target, cookie="trovix_sid=" + sid)
                fetches.append((time.monotonic() - started) * 1000)
                assert status == 200 and len(body) > 0
            for _ in range(runs):
                driver.get("about:blank")
                driver.get("%s/view_report?sid=%s&rid=%s&rm=0&rows=%d" % (base, sid, rid, size))
                size_bytes, paint, load, shown, served = driver.execute_script(TIMING)
                serves.append(served)
                paints.append(paint)
                loads.append(load)
            print("%8d %10d %10.0f %10.0f %10.0f %10.0f %8d" % (size, size_bytes, statistics.median(fetches),
                                                              statistics.median(serves),
                                                              statistics.median(paints),
                                                              statistics.median(loads), shown), flush=True)
    finally:
        if driver:
            driver.quit()
        web.close()


if __name__ == "__main__":
    main()
