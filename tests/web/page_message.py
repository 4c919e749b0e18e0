"""Each page's message, in headless Chromium (its chromedriver, through
python3-selenium: webdriver_page.py): for every URL, one line of JSON, the
text of <pre id="message"> once it shows and is not the note of what Run
waits for, or "" if none shows within 20 s.
Usage: page_message.py LOG URL... -- CHROMIUM [ARGS...]"""
import json
import signal
import sys
import time

from webdriver_page import Chromium, DriverPage

split = sys.argv.index("--")
log_path, urls, command = sys.argv[1], sys.argv[2:split], sys.argv[split + 1:]
signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
browser = Chromium(command, log_path)
try:
    page = DriverPage(browser)
    for url in urls:
        page.open(url)
        said, deadline = "", time.monotonic() + 20
        while time.monotonic() < deadline:
            said = page.value("(() => { const e = document.getElementById('message');"
                              " return e && !e.hidden && !e.dataset.waiting ?"
                              " e.textContent : ''; })()") or ""
            if said:
                break
            time.sleep(0.2)
        print(json.dumps(said), flush=True)
finally:
    browser.close()
