#!/usr/bin/python3
"""The results page of a 10,000-result report in headless Chromium: for each page size, the bytes of the
page, the time to first contentful paint and to the end of the load event (median of RUNS loads, fresh
tab state each time), and the browser's CPU time for the load. The default page size of the results page
is chosen from these figures.
Usage: /usr/bin/python3 bench/web_results_paint.py <build folder> [results] [runs]"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_paint  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

SIZES = (100, 500, 1000, 2000, 5000, 10000)


def main():
    build = os.path.abspath(sys.argv[1])
    results = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    web = web_paint.server(build)
    driver = None
    try:
        tree = os.path.join(web.root, "tree")
        for k in range(results):
            folder = os.path.join(tree, "d%03d" % (k // 500))
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "file_%05d_name.txt" % k), "w") as f:
                f.write("x")
        web_paint.trovix(build, web, "-server_add_command", "Many", "-dir", tree, "-pattern", "*.txt")
        web_paint.trovix(build, web, "-server_execute_command", "Many")
        driver = web_paint.browser(web)
        sid = web_paint.login(driver, web)
        driver.get(web_paint.base(web) + "/view_reports?sid=" + sid)
        link = driver.find_element(By.CSS_SELECTOR, "table.reports a.nf").get_attribute("href")
        rid = link.split("rid=", 1)[1].split("&", 1)[0]
        print("%d results, %d loads per size, median; 'fetch ms': the page over plain HTTP, no browser; "
              "'cpu ms': the browser's for the load" % (results, runs))
        print("%8s %10s %10s %10s %10s %10s %10s %8s %6s" % ("rows", "bytes", "fetch ms", "server ms", "FCP ms",
                                                            "load ms", "cpu ms", "shown", "load"))
        for size in SIZES:
            target = "/view_report?sid=%s&rid=%s&rm=0&rows=%d" % (sid, rid, size)
            fetch, _ = web_paint.fetch_ms(web, target, sid, runs)
            size_bytes, paint, loaded, _, cpu, shown, served = web_paint.load(
                driver, web, target, "table.search_results tr", runs)
            print("%8d %10d %10.0f %10.0f %10.0f %10.0f %10.0f %8d %6s" % (
                size, size_bytes, fetch, served, paint, loaded, cpu, shown, web_paint.load_average()), flush=True)
    finally:
        if driver:
            driver.quit()
        web.close()


if __name__ == "__main__":
    main()
