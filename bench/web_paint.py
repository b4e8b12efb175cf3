"""What the benches that load pages of the built server in headless Chromium share: the server with the
test harness's settings, the browser and its login, the timing of one page load, and the browser's own
CPU time (all its processes), which a busy machine sways less than the clock."""

import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "trovsrs", "web", "browser"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "trovsrs"))
import browser_test  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

STARTED = r"Trovix Server v\S+ Started on - (\S+):(\d+)$"

# Of the page just loaded: its bytes, first contentful paint, end of the load event, the rows that match
# arguments[0], and the server's part (request sent to the last byte received).
TIMING = """
const nav = performance.getEntriesByType('navigation')[0];
const paint = performance.getEntriesByName('first-contentful-paint')[0] ||
              performance.getEntriesByName('first-paint')[0];
return [nav.decodedBodySize, paint ? paint.startTime : -1, nav.loadEventEnd,
        document.querySelectorAll(arguments[0]).length, nav.responseEnd - nav.requestStart];
"""


def server(build):
    """The built trovsrs of the build folder, started, as the browser suites run it."""
    program = os.path.join(os.path.abspath(build), "bin", "trovsrs")
    browser_test.PROGRAM = program
    web = browser_test.webserver.WebServer(program)
    try:
        web.start()
    except BaseException:
        web.close()  # its private folder too
        raise
    return web


def trovix(build, web, *words):
    """One run of the build's trovix against the running server, logged in as its account."""
    port = web.server.wait_line(STARTED).group(2)
    password_file = os.path.join(web.root, "password")
    with open(os.open(password_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        f.write(web.password)
    env = dict(os.environ)
    env["XDG_CONFIG_HOME"] = os.path.join(web.root, "xdg-config")
    env["XDG_DATA_HOME"] = os.path.join(web.root, "xdg-data")
    program = os.path.join(os.path.abspath(build), "bin", "trovix")
    proc = subprocess.run([program] + list(words) + ["-port", port, "-password_file", password_file],
                          stdin=subprocess.DEVNULL, capture_output=True, env=env, cwd=web.root, timeout=300)
    if proc.returncode:
        raise SystemExit(proc.stdout.decode() + proc.stderr.decode())


def browser(web):
    driver = browser_test.make_driver(web.root)
    driver.set_page_load_timeout(300)
    driver.set_script_timeout(300)
    return driver


def login(driver, web):
    """Logs the browser in; its session id."""
    driver.get(base(web) + "/login")
    driver.find_element(By.NAME, "username").send_keys(web.user)
    driver.find_element(By.NAME, "password").send_keys(web.password)
    driver.find_element(By.CSS_SELECTOR, "input[type=submit]").click()
    WebDriverWait(driver, 300).until(lambda d: "status?sid=" in d.current_url)
    return driver.current_url.split("sid=", 1)[1]


def base(web):
    return "http://127.0.0.1:%d" % web.port


def browser_cpu_ms(driver):
    """CPU time used so far by the browser's processes (the driver's descendants), in ms."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append((int(entry), int(fields[11]) + int(fields[12])))
    total, todo = 0, [driver.service.process.pid]
    while todo:
        for pid, ticks in children.get(todo.pop(), []):
            total += ticks
            todo.append(pid)
    return total * 1000.0 / os.sysconf("SC_CLK_TCK")


def fetch_ms(web, target, sid, runs):
    """Median time of the page over plain HTTP, no browser, and its bytes."""
    times, size = [], 0
    for _ in range(runs):
        started = time.monotonic()
        status, _, body = web.request("GET", target, cookie="trovix_sid=" + sid)
        times.append((time.monotonic() - started) * 1000)
        assert status == 200 and body, (status, target)
        size = len(body)
    return statistics.median(times), size


def load(driver, web, target, rows_selector, runs, before="about:blank"):
    """Medians of runs loads of target, each after the page before (a small page of the same site keeps
    the start of a page process out of the CPU time): bytes, FCP ms, load ms, until loaded as the driver
    sees it (ms), browser CPU ms, the rows shown, and the server's part as the browser saw it (ms)."""
    samples = []
    for _ in range(runs):
        driver.get(before if ":" in before else base(web) + before)
        cpu = browser_cpu_ms(driver)
        started = time.monotonic()
        driver.get(base(web) + target)
        shown = (time.monotonic() - started) * 1000
        cpu = browser_cpu_ms(driver) - cpu
        size, paint, loaded, rows, served = driver.execute_script(TIMING, rows_selector)
        samples.append((size, paint, loaded, shown, cpu, rows, served))
    return tuple(statistics.median(s[k] for s in samples) for k in range(7))


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]
