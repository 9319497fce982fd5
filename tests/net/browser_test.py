#!/usr/bin/env python3
"""The live results page in a real browser, headless Chromium driven through chromium-driver, on a
phone's screen, while a ride is timed in real time: each pass shows within a second of its stamp, the
standings stand in order, Cyrillic reads as it should, nothing scrolls sideways, and when the server
goes away and comes back the page polls meanwhile and then follows the stream again by itself."""
import os
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

sys.path.insert(0, os.path.dirname(__file__))
from webride import Ride  # noqa: E402

PROGRAM = sys.argv[1]
RIDERS = ["12", "7", "Ж5"]
PASSES = 10
PAUSE_AFTER = 4  # the server goes away after this many passes
failures = []

SHOWN_LAPS = """
const laps = {};
for (const row of document.querySelectorAll('#standings-body tr'))
  laps[row.dataset.number] = parseInt(row.querySelector('td.laps').textContent, 10);
return laps;
"""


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


def main():
    ride = Ride(PROGRAM, "--passes", PASSES, "--pass-every", 1500, "--first-pass", 4000, "--linger", 4000,
                "--riders", ",".join(RIDERS))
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
        # Ten passes in turn: 12 and 7 have four laps, Ж5 three; 12 crossed first.
        check("standings in order", order == [["1", "12"], ["2", "7"], ["3", "Ж5"]], str(order))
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
