#!/usr/bin/env python3
"""The live results page in a real browser, headless Chromium driven through chromium-driver, on a
phone's screen, while a ride is timed in real time: each pass shows within a second of its stamp, the
standings stand in order, Cyrillic reads as it should, nothing scrolls sideways, and when the server
goes away and comes back the page polls meanwhile and then follows the stream again by itself; and
every standings field the page shows, and the best lap with its holder, has the value of the window's
statistics table."""
import html
import os
import re
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

sys.path.insert(0, os.path.dirname(__file__))
from webride import Ride, request  # noqa: E402

PROGRAM = sys.argv[1]
RIDERS = ["12", "7", "Ж5"]
# The clicks, in turn, in milliseconds after Start: every rider's laps differ, 7 runs the race's best lap
# (his second of three, 4.3 s) behind the leader, and all end on the same lap count, a time apart.
PASS_AT = [4500, 5200, 6600, 9000, 9500, 11100, 13600, 14400, 15800]
PASSES = len(PASS_AT)
NAMES = ["7=Ёж"]
PAUSE_AFTER = 4  # the server goes away after this many passes
failures = []

SHOWN_LAPS = """
const laps = {};
for (const row of document.querySelectorAll('#standings-body tr'))
  laps[row.dataset.number] = parseInt(row.querySelector('td.laps').textContent, 10);
return laps;
"""


STANDINGS_CELLS = """
return [...document.querySelectorAll('#standings-body tr')].map((row) => {
  const cells = {};
  for (const cell of row.querySelectorAll('td')) (cells[cell.className] = cells[cell.className] || []).push(cell.textContent);
  return cells;
});
"""

# The page's cells by class (and which of them) against the window's columns.
FIELDS = [("place", 0, "Место"), ("number", 0, "Участник №"), ("name", 0, "Имя"), ("laps", 0, "Кругов"),
          ("last", 0, "Последний круг"), ("bestlap", 0, "Лучший круг"), ("gap", 0, "Отставание"),
          ("exact", 0, "Лучший круг, точно"), ("exact", 1, "Средний круг, точно")]


def value(text):
    """A shown time as its value in milliseconds, whichever way it is written: the window's 00:01:04:87,
    the page's 1:04.87 or 1:02:03.45, an exact 1:04.880 (its mark kept); a gap keeps its sign. Anything
    else as it is, the page's "—" as empty."""
    if text == "—":
        return ""
    sign = "+" if text.startswith("+") else ""
    mark = "*" if text.endswith("*") else ""
    rest = text[len(sign):len(text) - len(mark)]
    window = re.fullmatch(r"(\d+):(\d\d):(\d\d):(\d\d)", rest)
    duration = re.fullmatch(r"(?:(\d+):)?(\d+):(\d\d)\.(\d{2,3})", rest)
    if window:
        h, m, s, hh = map(int, window.groups())
        ms = ((h * 60 + m) * 60 + s) * 1000 + hh * 10
    elif duration:
        h, m, s, fraction = duration.groups()
        ms = ((int(h or 0) * 60 + int(m)) * 60 + int(s)) * 1000 + int(fraction) * (10 if len(fraction) == 2 else 1)
    else:
        return text
    return f"{sign}{ms} ms{mark}"


def differences(page_rows, best_text, window):
    """What the page shows otherwise than the window: a list of texts, empty when they agree."""
    if not window:
        return ["the window told nothing"]
    header = window["header"]
    rows = window["rows"]
    found = []
    if len(page_rows) != len(rows):
        return [f"{len(page_rows)} rows on the page, {len(rows)} in the window"]
    for i, (page, cells) in enumerate(zip(page_rows, rows)):
        for cls, which, column in FIELDS:
            want = value(cells[header.index(column)]) if column in header else ""
            shown = page.get(cls, [])
            got = value(shown[which]) if which < len(shown) else None
            if got != want:
                found.append(f"row {i + 1} {column}: page {got!r}, window {want!r}")
    if window["best"]:
        row, lap = window["best"]
        cells = rows[row]
        name = cells[header.index("Имя")] if "Имя" in header else ""
        parts = re.fullmatch(r"(\S+) — № (\S+)(?: (.+))?, круг (\d+)", best_text)
        want = (value(cells[header.index("Лучший круг")]), cells[header.index("Участник №")], name or None, str(lap))
        got = (value(parts[1]), parts[2], parts[3], parts[4]) if parts else best_text
        if got != want:
            found.append(f"best lap: page {got!r}, window {want!r}")
    elif best_text != "—":
        found.append(f"best lap: page {best_text!r}, the window has none")
    return found


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + (": " + detail if detail and not ok else ""))
    if not ok:
        failures.append(name)


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-first-run", "--disable-extensions", "--lang=ru"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    # A phone's screen: 360 × 640 CSS pixels.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 360, "height": 640, "deviceScaleFactor": 2, "mobile": True})
    return driver


def wait_for(condition, timeout, step=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def fetch_page(port):
    """The standings rows and the best lap as the server writes them into the page."""
    _, _, body, _ = request(port, b"GET / HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n")
    text = body.decode("utf-8")
    rows = []
    for row in re.findall(r'<tr data-number=[^>]*>(.*?)</tr>', text):
        cells = {}
        for cls, cell in re.findall(r'<td class="([a-z]+)">(.*?)</td>', row):
            cells.setdefault(cls, []).append(html.unescape(cell))
        rows.append(cells)
    best = re.search(r'<span id="best">(.*?)</span>', text)
    return rows, html.unescape(best[1]) if best else ""


def main():
    ride = Ride(PROGRAM, "--pass-at", ",".join(map(str, PASS_AT)), "--linger", 4000,
                "--riders", ",".join(RIDERS), "--names", ",".join(NAMES))
    driver = None
    try:
        driver = browser()
        driver.get(f"http://127.0.0.1:{ride.port}/")
        check("the stream connects",
              wait_for(lambda: "На связи" in driver.find_element("id", "link").text, 5))
        delays = []
        paused_at = resumed_at = None
        for k in range(PASSES):
            ride.expect("pass", timeout=10)
            row, number, stamp_text, stamped, _ = ride.passes[k]
            want = sum(1 for p in ride.passes[: k + 1] if p[1] == number)
            shown = wait_for(lambda: driver.execute_script(SHOWN_LAPS).get(number) == want and time.time(), 12)
            delay = (shown - stamped) if shown else None
            live = paused_at is None or (resumed_at is not None and stamped > resumed_at)
            if live:
                delays.append(delay)
                check(f"pass {k + 1} ({number}) shown within 1 s", delay is not None and delay < 1.0,
                      f"{delay if delay is None else round(delay, 3)} s")
            else:
                check(f"pass {k + 1} ({number}) shown while the stream was broken", delay is not None,
                      "never shown")
            if k + 1 == PAUSE_AFTER:
                ride.command("pause 2000")
                paused_at = time.time()
                check("a broken stream is told",
                      wait_for(lambda: "lost" in driver.find_element("id", "link").get_attribute("class"), 4))
            if paused_at and resumed_at is None and "На связи" in driver.find_element("id", "link").text \
                    and time.time() > paused_at + 2:
                resumed_at = time.time()
        check("the page follows the stream again by itself",
              resumed_at is not None or wait_for(lambda: "На связи" in driver.find_element("id", "link").text, 8))
        print("delays from stamp to page: " + ", ".join(f"{d:.3f}" for d in delays if d is not None) + " s")

        order = driver.execute_script(
            "return [...document.querySelectorAll('#standings-body tr')].map(r => "
            "[r.querySelector('td.place').textContent, r.dataset.number]);")
        # Nine passes in turn: three laps each, 12 crossed first.
        check("standings in order", order == [["1", "12"], ["2", "7"], ["3", "Ж5"]], str(order))
        shown = lambda: differences(driver.execute_script(STANDINGS_CELLS),  # noqa: E731
                                    driver.find_element("id", "best").text, ride.shown_in_window())
        wait_for(lambda: not shown(), 3)
        check("the page's standings and best lap have the window's values", not shown(), "; ".join(shown()))
        plain = fetch_page(ride.port)
        check("without JavaScript the standings and best lap have the window's values",
              not differences(*plain, ride.shown_in_window()), "; ".join(differences(*plain, ride.shown_in_window())))
        number_cell = driver.execute_script(
            "return document.querySelector('#standings-body tr[data-number=\"Ж5\"] td.number').textContent;")
        check("a Cyrillic number", number_cell == "Ж5", repr(number_cell))
        header = driver.execute_script("return document.querySelector('#laps-head th').textContent;")
        check("the lap table's Cyrillic header", header == "Участник №", repr(header))
        check("the page's own texts", "Положение" in driver.find_element("tag name", "body").text)
        title = driver.title
        check("the title", title.startswith("Результаты заезда"), title)
        # The layout viewport is the phone's 360 pixels; a page wider than it scrolls sideways (or, on a
        # phone, is shrunk to fit, which widens the visual viewport instead).
        widths = driver.execute_script(
            "return [document.documentElement.scrollWidth, document.body.scrollWidth,"
            " document.documentElement.clientWidth, window.innerWidth];")
        check("no horizontal scroll at 360 × 640", max(widths) <= 360, str(widths))
        elapsed = driver.find_element("id", "elapsed").text
        check("the clock runs on the page", elapsed >= "00:00:15", elapsed)
        ride.finish()
    finally:
        if driver:
            driver.quit()
        ride.kill()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
