"""Each page's message, in headless Chromium (devtools.py): for every URL,
one line of JSON, the text of <pre id="message"> once it shows and is not
the note that the song is on its way, or "" if none shows within 20 s.
Usage: page_message.py LOG URL... -- CHROMIUM [ARGS...]"""
import json
import signal
import sys
import time

from devtools import Browser, Page

split = sys.argv.index("--")
log_path, urls, command = sys.argv[1], sys.argv[2:split], sys.argv[split + 1:]
signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
with open(log_path, "w") as log:
    browser = Browser(command, log)
    try:
        for url in urls:
            page = Page(browser, browser.call("Target.createBrowserContext")["browserContextId"])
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
            page.call("Page.close")
    finally:
        browser.close()
