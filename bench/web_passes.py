"""The page's script time per pass over several real-time visits, each in a
process of its own: every visit's figures from Chromium's trace, then each
pass's median over the visits. One visit's worst pass is often another
process's doing (a wait in the browser's own canvas code, the machine); the
medians keep what the same pass costs every time.
Usage: web_passes.py URL VISITS SECONDS CHROMIUM [ARGS...]"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from devtools import Browser, measured_visit, summary  # noqa: E402

url, visits, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3]
runs = []
with open(os.devnull, "w") as log:
    browser = Browser(sys.argv[4:], log)
    try:
        for visit in range(visits):
            figures, page, ms = measured_visit(browser, url, seconds)
            if not ms:
                sys.exit(f"visit {visit + 1}: no animation frames in the trace")
            page.call("Page.close")
            runs.append(ms)
            print(f"visit {visit + 1}: {summary(ms)}; {sum(t > 2.0 for t in ms)} over 2 ms",
                  flush=True)
    finally:
        browser.close()
passes = min(len(ms) for ms in runs)
medians = [statistics.median(ms[i] for ms in runs) for i in range(passes)]
print(f"each pass's median over {visits} visits: {summary(medians)}")
