"""The page at URL in headless Firefox (over WebDriver BiDi, with a profile of
its own in PROFILE_DIR), once its test mode has finished (the page's stage
reads "simulated"): its whole document into OUT, as `chromium --dump-dom`
writes it for Chromium. The browser is ended whatever the outcome.
Usage: dump_page.py URL OUT PROFILE_DIR FIREFOX [ARGS...]"""
import os
import signal
import sys

from devtools import Firefox, FirefoxPage

url, out, profile = sys.argv[1:4]
signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
browser = None
try:
    browser = Firefox(sys.argv[4:], profile, os.path.join(os.path.dirname(out), "firefox.log"))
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
