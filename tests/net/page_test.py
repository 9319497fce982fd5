#!/usr/bin/env python3
"""The live results page as others' software reads it, against a ride timed in real time: headless
Chromium with JavaScript off shows the standings the server wrote in, and with it on the same ones; on
a 360-pixel phone the first screen holds place, number, name, laps, last lap and gap, laps read as
durations, and the other columns follow by a swipe that the keyboard reaches too; axe-core finds
nothing in the page, nor does the Nu HTML checker in what the server sends; static files revalidate
and /favicon.ico answers; and the page's script shows a column that the race's JSON names and the
script has never heard of, where the JSON puts it. Writes the phone's screenshots to the folder it is run in (page-360.png,
page-360-without-javascript.png).

The checkers come from npm (scripts/install-web-checkers.sh) into $KORVANE_WEB_CHECKERS, else
${XDG_CACHE_HOME:-~/.cache}/korvane/web-checkers."""
import http.server
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(__file__))
from webride import Ride, request  # noqa: E402

PROGRAM = sys.argv[1]
CHECKERS = os.environ.get("KORVANE_WEB_CHECKERS") or os.path.join(
    os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "korvane", "web-checkers")
AXE = os.path.join(CHECKERS, "node_modules", "axe-core", "axe.min.js")
VNU = os.path.join(CHECKERS, "node_modules", "vnu-jar", "build", "dist", "vnu.jar")
RIDERS = ["12", "7", "Ж5"]
NAMES = ["12=Александра Константинопольская", "7=Иван Петров", "Ж5=Ли"]
PASSES = 7
FIRST_SCREEN = ["place", "number", "name", "laps", "last", "gap"]
failures = []

ROWS = """
return [...document.querySelectorAll('#standings-body tr')].map(r => [...r.cells].map(c => c.textContent));
"""
HEADINGS = """
return [...document.querySelectorAll('#standings thead th')].map(c => {
  const abbr = c.querySelector('abbr');
  return [c.className, c.textContent, abbr ? abbr.title : ''];
});
"""
LAP_ROWS = """
return [...document.querySelectorAll('#laps-body tr')].map(r => [...r.cells].map(c => c.textContent));
"""


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + (": " + detail if detail and not ok else ""))
    if not ok:
        failures.append(name)


def browser(javascript=True):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-first-run", "--disable-extensions", "--lang=ru", "--hide-scrollbars"):
        options.add_argument(argument)
    if not javascript:
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    # A phone's screen: 360 × 640 CSS pixels.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 360, "height": 640, "deviceScaleFactor": 2, "mobile": True})
    return driver


def wait_for(condition, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def fetch(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=5) as answer:
        return answer.read()


def check_without_javascript(port, race):
    driver = browser(javascript=False)
    try:
        driver.get(f"http://127.0.0.1:{port}/")
        state = driver.find_element("id", "state").text
        rows = driver.execute_script(ROWS)
        check("without JavaScript the state of the ride", state == "Заезд идёт", repr(state))
        want = [[str(s["place"]), s["number"]] for s in race["standings"]]
        check("without JavaScript the standings the server wrote", [r[:2] for r in rows] == want,
              f"{rows} against {want}")
        driver.save_screenshot("page-360-without-javascript.png")
        link = driver.find_element("id", "link").text
        check("without JavaScript the page says it does not follow the race", "обновите" in link, repr(link))
        return rows, driver.execute_script(LAP_ROWS), driver.execute_script(HEADINGS)
    finally:
        driver.quit()


def check_phone(driver, port):
    shown = wait_for(lambda: "На связи" in driver.find_element("id", "link").text, 5)
    check("the stream connects", shown)
    rows = driver.execute_script(ROWS)
    duration = re.compile(r"^\d+:\d\d\.\d\d$")
    lasts = [r[4] for r in rows if r[3] != "0"]
    check("last laps read as durations", lasts and all(duration.match(t) for t in lasts), str(lasts))
    bests = [r[6] for r in rows if r[3] != "0"]
    check("best laps read as durations", bests and all(duration.match(t) for t in bests), str(bests))
    gaps = [r[5] for r in rows[1:]]
    check("gaps read as durations or laps",
          all(re.match(r"^\+(\d+:\d\d\.\d\d|\d+ круг(а|ов)?)$", g) for g in gaps), str(gaps))
    best = driver.find_element("id", "best").text
    check("the best lap reads as a duration", re.match(r"^\d+:\d\d\.\d\d — № ", best), repr(best))
    laps = [c for r in driver.execute_script(LAP_ROWS) for c in r[1:] if c]
    check("the lap table reads as durations", laps and all(duration.match(t) for t in laps), str(laps))

    # Where the cells of the first row lie on the first screen.
    edges = driver.execute_script("""
        const row = document.querySelector('#standings-body tr');
        return [...row.cells].map(c => [c.className, c.getBoundingClientRect().left,
                                        c.getBoundingClientRect().right, c.getBoundingClientRect().bottom]);
    """)
    first = {name: right for name, _, right, _ in edges if name in FIRST_SCREEN}
    check("the first screen holds place, number, name, laps, last lap and gap",
          sorted(first) == sorted(FIRST_SCREEN) and all(0 <= r <= 360 for r in first.values())
          and all(b <= 640 for _, _, _, b in edges), str(edges))
    widths = driver.execute_script(
        "return [document.documentElement.scrollWidth, document.documentElement.clientWidth];")
    check("the page itself does not scroll sideways", max(widths) <= 360, str(widths))
    driver.save_screenshot("page-360.png")

    # The keyboard reaches the other columns: Tab to the table's scrolling region, then an arrow key.
    region = driver.execute_script("""
        const r = document.querySelector('#standings').parentElement;
        return [r.tabIndex, r.getAttribute('role'),
                document.getElementById(r.getAttribute('aria-labelledby') || '')?.textContent,
                r.scrollWidth - r.clientWidth];
    """)
    check("the standings scroll in a region a screen reader names", region[:3] == [0, "region", "Положение"],
          str(region))
    body = driver.find_element("tag name", "body")
    body.send_keys(Keys.TAB)
    for _ in range(10):
        if driver.execute_script("return document.activeElement.querySelector('#standings') !== null"):
            break
        driver.switch_to.active_element.send_keys(Keys.TAB)
    focused = driver.execute_script("return document.activeElement.querySelector('#standings') !== null")
    check("Tab reaches the standings", focused)
    if region[3] > 0:
        for _ in range(8):
            driver.switch_to.active_element.send_keys(Keys.ARROW_RIGHT)
        moved = driver.execute_script("return document.querySelector('#standings').parentElement.scrollLeft")
        check("the arrow keys scroll to the other columns", moved > 0, f"scrollLeft {moved}")
        hidden = [name for name, left, _, _ in edges if left >= 360]
        print(f"  columns after a swipe: {hidden}")


# A column of a later version of the program, which this page's script does not know: after the laps.
NEW_COLUMN = {"key": "penalty", "title": "Штраф", "heading": "Штр.", "expansion": "Штраф, секунд",
              "class": "penalty", "kind": "seconds"}
NEW_AT = 4


def serve(files):
    """A server on the loopback that answers each of `files` (path: (type, bytes)) and 404 to the rest,
    the event stream among them: the page then asks for the race once a second. Returns it, serving."""
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            if self.path not in files:
                self.send_error(404)
                return
            kind, body = files[self.path]
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def check_unknown_column(driver, port, race, scripted_rows, headings):
    """The program's own page and script, served with the race as a later program would give it: one
    column more, of a kind the script does not know. The script shows it under its heading, where the
    JSON names it, with each rider's text, and every other column as before."""
    newer = dict(race)
    newer["standingsColumns"] = list(race["standingsColumns"])
    newer["standingsColumns"].insert(NEW_AT, NEW_COLUMN)
    newer["standings"] = [dict(s, penalty=f"{5 * i} с") for i, s in enumerate(race["standings"])]
    server = serve({"/": ("text/html; charset=utf-8", fetch(port, "/")),
                    "/app.js": ("text/javascript", fetch(port, "/app.js")),
                    "/style.css": ("text/css", fetch(port, "/style.css")),
                    "/api/race": ("application/json", json.dumps(newer, ensure_ascii=False).encode())})
    try:
        driver.get(f"http://127.0.0.1:{server.server_address[1]}/")
        want_headings = headings[:NEW_AT] + [["penalty", "Штр.", "Штраф, секунд"]] + headings[NEW_AT:]
        shown = wait_for(lambda: driver.execute_script(HEADINGS) == want_headings, 5)
        check("the script heads a column it does not know where the JSON names it", shown,
              f"{driver.execute_script(HEADINGS)} against {want_headings}")
        want_rows = [r[:NEW_AT] + [f"{5 * i} с"] + r[NEW_AT:] for i, r in enumerate(scripted_rows)]
        rows = driver.execute_script(ROWS)
        check("the script shows each rider's cell of a column it does not know", rows == want_rows,
              f"{rows} against {want_rows}")
        classes = driver.execute_script(
            "return [...document.querySelector('#standings-body tr').cells].map(c => c.className);")
        check("the cells of the new column carry its class", classes[NEW_AT] == "penalty", str(classes))
    finally:
        server.shutdown()
        server.server_close()


def check_axe(driver):
    with open(AXE, encoding="utf-8") as f:
        driver.execute_script(f.read())
    result = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document).then(r => done(r.violations.map(v => [v.id, v.nodes.map(n => n.target.join(' '))])),
                               e => done([['error', [String(e)]]]));
    """)
    check("axe-core finds nothing", result == [], json.dumps(result, ensure_ascii=False))


def check_nu(port):
    with tempfile.TemporaryDirectory() as folder:
        page = os.path.join(folder, "page.html")
        style = os.path.join(folder, "style.css")
        with open(page, "wb") as f:
            f.write(fetch(port, "/"))
        with open(style, "wb") as f:
            f.write(fetch(port, "/style.css"))
        run = subprocess.run(["java", "-jar", VNU, "--format", "json", "--also-check-css", page, style],
                             capture_output=True, text=True, timeout=120)
        try:
            messages = json.loads(run.stderr or "{}").get("messages", [])
        except json.JSONDecodeError:
            messages = [{"type": "error", "message": run.stderr[-500:]}]
        check("the Nu HTML checker finds nothing", messages == [],
              "; ".join(f"{m.get('type')}: {m.get('message')} (line {m.get('lastLine')})" for m in messages))


def check_revalidation(port):
    for path in (b"/style.css", b"/app.js", b"/favicon.ico", b"/"):
        status, headers, body, _ = request(port, b"GET " + path + b" HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n")
        tag = headers.get("etag")
        check(f"{path.decode()} carries a validator", status == 200 and (tag or headers.get("last-modified")),
              f"status {status}, headers {headers}")
        if not tag:
            continue
        again, headers, body, _ = request(
            port, b"GET " + path + b" HTTP/1.1\r\nHost: t\r\nConnection: close\r\nIf-None-Match: " +
            tag.encode() + b"\r\n\r\n")
        # The page changes with every second of the clock; the files built into the program never do.
        if path != b"/":
            check(f"{path.decode()} revalidates unchanged", again == 304 and body == b"", f"status {again}")
    status, headers, body, _ = request(port, b"GET /favicon.ico HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n")
    check("/favicon.ico is an icon", status == 200 and headers.get("content-type") == "image/x-icon"
          and body[:4] == b"\x00\x00\x01\x00", f"status {status}, {headers.get('content-type')}")


def main():
    for needed in (AXE, VNU):
        if not os.path.exists(needed):
            print(f"FAIL {needed} is missing: run scripts/install-web-checkers.sh")
            return 1
    ride = Ride(PROGRAM, "--passes", PASSES, "--pass-every", 1200, "--first-pass", 2500, "--linger", 25000,
                "--riders", ",".join(RIDERS), "--names", ",".join(NAMES))
    driver = None
    try:
        check_nu(ride.port)
        for _ in range(PASSES):
            ride.expect("pass", timeout=15)
        time.sleep(0.5)
        race = json.loads(fetch(ride.port, "/api/race"))
        plain_rows, plain_laps, plain_headings = check_without_javascript(ride.port, race)
        driver = browser()
        driver.get(f"http://127.0.0.1:{ride.port}/")
        check_phone(driver, ride.port)
        scripted_rows = driver.execute_script(ROWS)
        check("the script shows what the server wrote", scripted_rows == plain_rows,
              f"{scripted_rows} against {plain_rows}")
        check("the script's lap table is the server's", driver.execute_script(LAP_ROWS) == plain_laps,
              f"{driver.execute_script(LAP_ROWS)} against {plain_laps}")
        headings = driver.execute_script(HEADINGS)
        check("the script heads the standings as the server did", headings == plain_headings,
              f"{headings} against {plain_headings}")
        check_axe(driver)
        errors = [e["message"] for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        check("the browser logs no error", errors == [], str(errors))
        check_nu(ride.port)
        check_revalidation(ride.port)
        check_unknown_column(driver, ride.port, race, scripted_rows, headings)
    finally:
        if driver:
            driver.quit()
        ride.kill()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
