#!/usr/bin/python3
"""The long lists of the web interface in headless Chromium: the status page with its command list and
its poll of /commands, and the report list, each with COUNTS commands or reports. For each count: the
first page as the list opens and the largest page a user may choose (rows=1000; a server without pages
shows the whole list for both): the bytes, the server's time over plain HTTP, the first contentful paint,
the end of the load event, the wall time until loaded, the browser's CPU time for the load (all its
processes: swayed less by a busy machine) and the rows shown, each the median of RUNS loads. Then the
longest task of the status page's polls over 4 s, and the bytes of a poll's reply. The commands are
written into the server's state file (copies of one made on the web, each with three input folders) and
the reports are links to one report file, adopted at the next start, both while the server is stopped,
as many as a large installation holds.
Usage: /usr/bin/python3 bench/web_status_paint.py <build folder> [counts, comma-separated] [runs]"""

import os
import re
import statistics
import sys
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import web_paint  # noqa: E402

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

# The largest page a user may choose.
LARGEST = 1000


def fill_commands(web, count):
    """count commands, each with three input folders, written while the server is stopped."""
    web.copy_commands(count, lambda k: ("/srv/data/projects/%05d" % k, "/srv/data/archive",
                                        "/home/shared/documents"))


def report_files(web):
    """The report files of the server: {id: path}."""
    found = {}
    for folder, _, names in os.walk(web.root):
        for name in names:
            match = re.fullmatch(r"report_(\d+)\.qvr", name)
            if match:
                found[int(match.group(1))] = os.path.join(folder, name)
    return found


def fill_reports(web, count):
    """Stops the server, links its one report file under count - 1 more ids and starts it again."""
    web.stop()
    files = report_files(web)
    first = min(files)
    folder = os.path.dirname(files[first])
    for k in range(first + 1, first + count):
        path = os.path.join(folder, "report_%06d.qvr" % k)
        if k not in files:
            os.link(files[first], path)
    web.start()


def add_seed(build, web):
    """One command made on the web, and one report of a run of it over a small folder."""
    _, _, sid, cookie = web.login()
    _, _, body = web.request("GET", "/add_command?sid=" + sid, cookie=cookie)
    token = re.search(rb"name='token' value='([0-9a-f]+)'", body).group(1).decode()
    web.request("POST", "/add_command?sid=" + sid, cookie=cookie,
                body=urllib.parse.urlencode({"token": token, "command_name": "Seed"}))
    tree = os.path.join(web.root, "tree")
    os.makedirs(tree)
    for k in range(20):
        with open(os.path.join(tree, "file_%02d.txt" % k), "w") as f:
            f.write("x" * k)
    web_paint.trovix(build, web, "-server_add_command", "Reported", "-dir", tree, "-pattern", "*.txt")
    web_paint.trovix(build, web, "-server_execute_command", "Reported")


def measure(driver, web, count, route, rows_selector, runs):
    sid = web_paint.login(driver, web)
    for label, query in (("first page", ""), ("rows=%d" % LARGEST, "&rows=%d" % LARGEST)):
        target = "/%s?sid=%s%s" % (route, sid, query)
        fetch, _ = web_paint.fetch_ms(web, target, sid, runs)
        size, paint, loaded, shown, cpu, rows, _ = web_paint.load(driver, web, target, rows_selector, runs,
                                                               "/about?sid=" + sid)
        print("%8d %-12s %10d %9.0f %8.0f %9.0f %9.0f %8.0f %7d %6s" % (
            count, label, size, fetch, paint, loaded, shown, cpu, rows, web_paint.load_average()), flush=True)
    return sid


HEAD = "%8s %-12s %10s %9s %8s %9s %9s %8s %7s %6s" % (
    "count", "page", "bytes", "fetch ms", "FCP ms", "load ms", "shown ms", "cpu ms", "rows", "load")


def main():
    build = os.path.abspath(sys.argv[1])
    counts = [int(c) for c in (sys.argv[2] if len(sys.argv) > 2 else "1000,5000,20000").split(",")]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    web = web_paint.server(build)
    driver = None
    try:
        add_seed(build, web)
        driver = web_paint.browser(web)
        print("%d loads per figure, median; 'shown ms': the wall time until loaded; 'cpu ms': the browser's "
              "for that load; 'load': the machine's one-minute load average" % runs)
        print("Status page")
        print(HEAD + " %8s %11s" % ("poll ms", "poll bytes"))
        for count in counts:
            fill_commands(web, count)
            sid = measure(driver, web, count, "status", "#commands_table tr[cid]", runs)
            driver.get(web_paint.base(web) + "/status?sid=" + sid)
            polls = [driver.execute_async_script(POLLS) for _ in range(runs)]
            query = driver.execute_script(
                "var c = document.getElementById('commands_status');"
                "return c.getAttribute('cpage') ? '&page=' + c.getAttribute('cpage') + '&rows=' + "
                "c.getAttribute('crows') : '';")
            _, poll_bytes = web_paint.fetch_ms(web, "/commands?sid=%s%s" % (sid, query), sid, 1)
            print("%8d %-12s %83s %8.0f %11d" % (count, "its poll", "", statistics.median(polls), poll_bytes),
                  flush=True)
        print("Report list")
        print(HEAD)
        for count in counts:
            fill_reports(web, count)
            measure(driver, web, count, "view_reports", "table.reports tr", runs)
    finally:
        if driver:
            driver.quit()
        web.close()


if __name__ == "__main__":
    main()
