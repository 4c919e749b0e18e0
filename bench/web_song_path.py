"""The song's path in one engine (bench/web_song_path.html): where the song
stands after the page's real time, played by an audio element from a blob:
URL and by Web Audio from a buffer decoded once, and the element's events.
Usage: web_song_path.py URL SECONDS chromium CHROMIUM [ARGS...]
       web_song_path.py URL SECONDS firefox PROFILE_DIR FIREFOX [ARGS...]
       web_song_path.py URL SECONDS webkit"""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))

url, seconds, kind = sys.argv[1], float(sys.argv[2]), sys.argv[3]
# Firefox names its remote port in its log.
log = os.path.join(tempfile.mkdtemp(), f"{kind}.log")
if kind == "webkit":
    from webdriver_page import WebKit, DriverPage
    browser = WebKit(log, autoplay=True)
    page = DriverPage(browser)
elif kind == "firefox":
    from devtools import Firefox, FirefoxPage
    browser = Firefox(sys.argv[5:], sys.argv[4], log)
    page = FirefoxPage(browser)
else:
    from devtools import Browser, Page
    browser = Browser(sys.argv[4:], open(log, "w"))
    page = Page(browser)
try:
    page.open(f"{url}?seconds={seconds:g}")
    text = page.wait("(document.getElementById('out') || {}).textContent", "the probe", seconds + 120)
    if text.startswith("FAIL"):
        sys.exit(f"{kind}: {text}")
    r = json.loads(text)
    last = r["samples"][-1]
    events = ", ".join(f"{e[0]} at {e[1]:.1f} s ({e[2] if isinstance(e[2], str) else f'{e[2]:.1f}'})"
                       for e in r["element"]) or "none"
    # Where the element's song stopped following the wall clock: the first
    # second at which it stood more than 0.5 s away from it.
    parted = next((s for s in r["samples"] if abs(s[1] - s[0]) > 0.5), None)
    print(f"{kind}: after {last[0]:.1f} s of real time: the element's song at {last[1]:.1f} s"
          f"{' (ended)' if last[2] else ''}"
          + (f", apart from the wall clock from {parted[0]:.0f} s" if parted else "")
          + f"; its events: {events}; Web Audio's song at {last[3]:.1f} s"
          + (f", ended at {r['ended']:.1f} s" if r["ended"] >= 0 else ", playing")
          + f" (the song lasts {r['duration']:.1f} s)")
finally:
    browser.close()
