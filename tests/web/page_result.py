"""Takes the test mode's results out of a page as Chromium dumped it: the
text of <pre id="report"> into REPORT and the PNG data URL of
<textarea id="frame"> into FRAME. Fails when either is missing.
Usage: page_result.py PAGE REPORT FRAME"""
import base64
import html
import re
import sys

page, report_file, frame_file = sys.argv[1:4]
text = open(page, encoding="utf-8").read()
report = re.search(r'<pre id="report"[^>]*>(.*?)</pre>', text, re.S)
frame = re.search(r'<textarea id="frame"[^>]*>data:image/png;base64,([^<]*)</textarea>', text)
if not report or not report.group(1).strip() or not frame:
    sys.exit(1)
with open(report_file, "w", encoding="utf-8") as f:
    f.write(html.unescape(report.group(1)))
with open(frame_file, "wb") as f:
    f.write(base64.b64decode(frame.group(1)))
