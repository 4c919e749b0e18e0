"""The page at URL in headless Firefox (over WebDriver BiDi, with a profile of
its own in PROFILE_DIR) or in WebKitGTK (its WebDriver, on the X server in
DISPLAY), once its test mode has finished (the page's stage reads
"simulated"): its whole document into OUT, as `chromium --dump-dom` writes it
for Chromium. The browser is ended whatever the outcome.
Usage: dump_page.py URL OUT firefox PROFILE_DIR FIREFOX [ARGS...]
       dump_page.py URL OUT webkit"""
import os
import signal
import sys

url, out, kind = sys.argv[1:4]
signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
log = os.path.join(os.path.dirname(out), f"{kind}.log")
browser = None
try:
    if kind == "webkit":
        from webdriver_page import WebKit, DriverPage
        browser = WebKit(log)
        page = DriverPage(browser)
    else:
        from devtools import Firefox, FirefoxPage
        browser = Firefox(sys.argv[5:], sys.argv[4], log)
        page = FirefoxPage(browser)
    page.open(url)
    page.wait("document.body && ['simulated', 'error'].includes(document.body.dataset.stage)",
              "the simulated run", 300)
    with open(out, "w", encoding="utf-8") as f:
        f.write(page.value("document.documentElement.outerHTML"))
except (TimeoutError, EOFError, RuntimeError, OSError) as e:
    print(f"FAIL: {e}")
    sys.exit(1)
finally:
    if browser:
        browser.close()
