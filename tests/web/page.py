"""The page as a person uses it, in headless Chromium (its chromedriver) and
WebKitGTK (its WebKitWebDriver, on the X server in DISPLAY), both through
Debian's python3-selenium (webdriver_page.py), and in headless Firefox over
WebDriver BiDi with our own small client (devtools.py: Debian packages no
driver for it): the setup dialog; in Chromium the time it takes to show on
a 10 and a 50 Mbit/s line, then the fullscreen choice with Return, in
Firefox and WebKit a real click on Run, with the sound starting; Space,
Escape into the still frame, Quit; the still frame at each scaling, whose
blocks blocks_check.py measures; and a real-time run of ?measure=S whose
figures it prints, in which each picture that moved the strip must differ
from the one before (nine in ten at least), the scenes' step must follow the
frames' own interval, every glyph of the scroller must come into view whole
and in the text's order in the frames the page showed, the sound and the
scenes must keep together and the song to the wall clock (in Firefox the
page is hidden for 3 s of it and must come back without a burst of passes);
then the song's end, where the sound must play on into the repeat.
Screenshots go into OUT_DIR. Every wait is on a condition, with a generous
deadline.
Usage: page.py URL OUT_DIR MEASURE_SECONDS chromium CHROMIUM [ARGS...]
       page.py URL OUT_DIR MEASURE_SECONDS firefox PROFILE_DIR FIREFOX [ARGS...]
       page.py URL OUT_DIR MEASURE_SECONDS webkit"""
import base64
import os
import re
import signal
import subprocess
import sys
import time

from devtools import Firefox, FirefoxPage, measured_visit

url, out_dir, measure_seconds, kind = sys.argv[1:5]
firefox = kind == "firefox"
webkit = kind == "webkit"
command = sys.argv[6:] if firefox else sys.argv[5:]
here = os.path.dirname(os.path.abspath(__file__))
if not firefox:
    from webdriver_page import Chromium, DriverPage, WebKit
failures = []
# Ended from outside (a test's time limit), the browser is still closed.
signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))


def fail(what):
    print("FAIL: " + what, flush=True)
    failures.append(what)


def check(condition, what):
    if not condition:
        fail(what)


# The dialog's controls, in canvas pixels (dialog units times 1.5 across and
# 1.625 down): the centres of the fullscreen radio button, of Run and of Quit.
FULLSCREEN_RADIO = (60, 40)
RUN_BUTTON = (225, 37)
QUIT_BUTTON = (225, 69)

os.makedirs(out_dir, exist_ok=True)
browser = None
try:
    if firefox:
        browser = Firefox(command, sys.argv[5], os.path.join(out_dir, "firefox.log"))
        page = FirefoxPage(browser)
    elif webkit:
        browser = WebKit(os.path.join(out_dir, "webkit.log"))
        page = DriverPage(browser)
    else:
        browser = Chromium(command, os.path.join(out_dir, "chromium.log"))
        page = DriverPage(browser)

    # The dialog, drawn as on the desktop: 284 x 303, the grey face.
    if kind == "chromium":
        # The dialog comes at once: on a 10 and a 50 Mbit/s line (20 ms each
        # way), each from an empty cache in a process of its own, it shows
        # before the song has arrived, in the time the program itself takes
        # to arrive and start.
        for mbits in (10, 50):
            line = Chromium(command, os.path.join(out_dir, f"chromium-{mbits}.log"))
            try:
                line.call("Network.enable")
                line.call("Network.setCacheDisabled", cacheDisabled=True)
                line.call("Network.emulateNetworkConditions", offline=False, latency=40,
                          downloadThroughput=mbits * 1e6 / 8, uploadThroughput=mbits * 1e6 / 8)
                on_line = DriverPage(line)
                on_line.open(url)
                on_line.wait_stage("dialog")
                at = float(on_line.value("document.body.dataset.stageAt")) / 1e3
                song = on_line.value("Module.songData.state")
            finally:
                line.close()
            print(f"at {mbits} Mbit/s: the dialog {at:.2f} s into the page, the song {song}")
            check(song == "loading", f"at {mbits} Mbit/s the dialog waited for the song")
    page.open(url)
    page.wait_stage("dialog")
    print(f"the dialog {float(page.value('document.body.dataset.stageAt')) / 1e3:.2f} s into "
          f"the page, the song {page.value('Module.songData.state')}")
    width, height, r, g, b = page.canvas()
    check((width, height) == (284, 303), f"the dialog is {width} x {height}, not 284 x 303")
    check((r, g, b) == (0xC0, 0xC0, 0xC0), f"the dialog's face is {r},{g},{b}, not grey")
    page.screenshot(os.path.join(out_dir, "dialog.png"))
    canvas_png = page.value("Module.pagePicture().toDataURL('image/png')")
    with open(os.path.join(out_dir, "dialog-canvas.png"), "wb") as f:
        f.write(base64.b64decode(canvas_png.split(",", 1)[1]))

    if firefox or webkit:
        # A real click on Run: the window, and the sound starts.
        page.click(*RUN_BUTTON)
        page.wait_stage("demo")
        page.wait("Number(document.body.dataset.scene) >= 1", "the intro's logo", 30)
        width, height = page.canvas()[:2]
        check((width, height) == (320, 240), f"the demo shows {width} x {height}, not 320 x 240")
        page.wait("Module.song.ctx.state === 'running' && Module.songTime() > 0.5",
                  "the sound to start", 30)
        print("Run by a click: the demo runs and the sound plays")
        page.screenshot(os.path.join(out_dir, "window.png"))
    else:
        # Fullscreen, then Run by Return: the fullscreen driver's 16-bit
        # screen of 320 x 240, and a request to the browser for the fullscreen.
        page.click(*FULLSCREEN_RADIO)
        page.key("Enter", 13)
        page.wait_stage("demo")
        page.wait("Number(document.body.dataset.scene) >= 1", "the intro's logo", 30)
        width, height = page.canvas()[:2]
        check((width, height) == (320, 240), f"the demo shows {width} x {height}, not 320 x 240")
        check(page.value("!!document.fullscreenElement"), "the page did not go fullscreen")
        page.screenshot(os.path.join(out_dir, "fullscreen.png"))
    # Space moves the demo to the next scene, as on the desktop.
    scene = int(page.value("document.body.dataset.scene"))
    page.key(" ", 32)
    page.wait(f"Number(document.body.dataset.scene) > {scene}", "Space to skip a scene", 30)

    # Escape ends the demo into the still frame, the name in white on black.
    # A browser may keep the first Escape in fullscreen for itself, to leave
    # it; the page then takes the next one.
    page.key("Escape", 27)
    page.wait("document.body.dataset.stage === 'still' || !document.fullscreenElement",
              "Escape to end the demo or leave the fullscreen")
    if page.stage() == "demo":
        print("the first Escape only left the browser's fullscreen")
        page.key("Escape", 27)
    page.wait_stage("still")
    width, height, r, g, b = page.canvas()
    check((width, height, r, g, b) == (320, 240, 0, 0, 0), "the still frame is not 320 x 240 black")
    check(page.value("(() => { const c = Module.pagePicture();"
                     " const d = c.getContext('2d').getImageData(0, 0, 320, 240).data;"
                     " for (let i = 0; i < d.length; i += 4) if (d[i] > 200) return true;"
                     " return false; })()"), "the still frame has no text")
    page.screenshot(os.path.join(out_dir, "still.png"))

    # Quit by a click: the still frame, and no sound was started.
    page.open(url)
    page.wait_stage("dialog")
    page.click(*QUIT_BUTTON)
    page.wait_stage("still")
    check(page.value("!Module.song"), "Quit started the sound")

    # The still frame at each scaling: its screenshot against its picture.
    for scaling in ("nearest", "integer", "sharp"):
        page.open(f"{url}?scaling={scaling}")
        page.wait_stage("dialog")
        page.click(*QUIT_BUTTON)
        page.wait_stage("still")
        page.wait("Module.pageShown && Module.pageShown.w === 320", "the still frame shown")
        shot = os.path.join(out_dir, f"still-{scaling}.png")
        page.screenshot(shot)
        picture = page.value("Module.pagePicture().toDataURL('image/png')")
        with open(os.path.join(out_dir, f"still-{scaling}-picture.png"), "wb") as f:
            f.write(base64.b64decode(picture.split(",", 1)[1]))
        blocks = subprocess.run([sys.executable, os.path.join(here, "blocks_check.py"), shot,
                                 os.path.join(out_dir, f"still-{scaling}-picture.png"), scaling,
                                 kind], capture_output=True, text=True)
        print(blocks.stdout + blocks.stderr, end="")
        check(blocks.returncode == 0, f"the still frame's blocks at {scaling} scaling")

    # Real time, with the sound: the page's own figures, and Chromium's trace
    # of the same run for the thread time.
    # In Firefox the page is hidden behind another tab for 3 s of it, and
    # must pick the song up again with no burst of passes.
    if firefox:
        figures, page, ms = measured_visit(browser, url, measure_seconds, hide=(8, 3))
    else:
        # A browser of its own, so that no code an earlier page compiled is
        # ready for it; in WebKit one in which sound may start without a
        # gesture, as the other engines' are told.
        browser.close()
        browser = (WebKit(os.path.join(out_dir, "webkit-measure.log"), autoplay=True) if webkit
                   else Chromium(command, os.path.join(out_dir, "chromium-measure.log")))
        page = DriverPage(browser)
        page.open(f"{url}?measure={measure_seconds}")
        figures = page.wait("(document.getElementById('measure') || {}).textContent",
                            "the measured figures", float(measure_seconds) + 90)
    page.screenshot(os.path.join(out_dir, "scene.png"))
    print(figures, end="")
    with open(os.path.join(out_dir, "realtime.txt"), "w") as f:
        f.write(figures)
    # Each picture against the move that made it: the picture changes on
    # nine frames in ten at least of those in which the strip moved (a move
    # over a stretch of blank text changes nothing).
    changed = re.search(r"picture changed in .* in (\d+) of the (\d+) that moved the strip",
                        figures)
    check(changed and int(changed.group(2)) > 0 and
          int(changed.group(1)) >= 0.90 * int(changed.group(2)),
          "the picture changed on under 90 % of the frames that moved the strip")
    # The scenes move by the song's exact time each frame: the step is the
    # frame's own interval, to a few milliseconds (an engine that reads its
    # audio time coarsely is smoothed to within 3 ms), on 98 % of frames.
    # Its spread (CV) is the frames' own, and no more than 0.05 above it:
    # 0.007 over 0.003 in headless Chromium here, where whole ticks at 60 a
    # second give 0.33.
    step = re.search(r"per-frame step: .* CV (\S+) \(the frames' interval's CV (\S+)\); "
                     r"step less the frame's interval, 98 % within (\S+) ms", figures)
    check(step and float(step.group(3)) <= 4.0 and
          float(step.group(1)) <= float(step.group(2)) + 0.05,
          "the per-frame step did not follow the frames' interval: " +
          (step.group(0) if step else "no figures"))
    passes = re.search(r"passes (\d+) in (\S+) s", figures)
    if firefox and passes:
        # No more passes than frames the page was shown for, at 60 a second
        # with some slack.
        check(int(passes.group(1)) <= (float(passes.group(2)) - 3) * 66,
              f"{passes.group(1)} passes in {passes.group(2)} s with 3 s hidden: a burst")
    # The page followed the strip in its frames and read the glyphs that came
    # into view back against the text, with the scroller's unit test's checker.
    strip = re.search(r"strip check: (\d+) glyphs came into view whole", figures)
    check(strip, "the strip check failed: " +
          next((line for line in figures.splitlines() if line.startswith("strip check")),
               "no strip check in the figures"))
    # The scroller runs for some 15 s of the run, a glyph every 100 ms or so.
    if strip:
        check(int(strip.group(1)) >= 50, f"the strip check read only {strip.group(1)} glyphs")
    heard = [line for line in figures.splitlines() if line.startswith("sound heard")]
    check(heard and not heard[0].startswith("sound heard in 0 "), "the sound never played")
    # The sound and the scene clock within 20 ms of each other, on 98 % of the
    # readings: on a loaded machine Chromium now and then gives a reading tens
    # of milliseconds off for a few frames. The extremes are printed above.
    spread = re.search(r"98 % of readings: from (\S+) to (\S+) ms", figures)
    if heard and not heard[0].startswith("sound heard in 0 "):
        check(spread and -20.0 <= float(spread.group(1)) and float(spread.group(2)) <= 20.0,
              "the sound and the scene clock were over 20 ms apart: " +
              (spread.group(0) if spread else "no figures"))

    # The song keeps to the wall clock: no jump, no stand.
    kept = re.search(r"sound time (\S+) s over (\S+) s of wall clock", figures)
    check(kept and abs(float(kept.group(1)) - float(kept.group(2))) <= 0.2,
          "the song and the wall clock were over 0.2 s apart: " +
          (kept.group(0) if kept else "no figures"))

    # The song's end, in the same page: the sound plays on into the repeat,
    # the source never ending. It is started again just before the end and
    # watched, frame by frame, for 2 s.
    heard = page.value(
        "(async () => { const s = Module.song, seen = [];"
        " Module.songFrom(s, s.end - 0.3);"
        " let ended = false; s.source.onended = () => { ended = true; };"
        " for (let t0 = performance.now(); performance.now() - t0 < 2000;) {"
        "   await new Promise(requestAnimationFrame); seen.push(Module.songTime()); }"
        " return {end: s.end, loopFrom: s.loopFrom, ended: ended, last: seen[seen.length - 1]};"
        " })()", timeout=30)
    check(not heard["ended"] and heard["last"] > heard["end"] + 1,
          f"the sound did not play on past its end at {heard['end']:.3f} s: "
          f"{'it ended' if heard['ended'] else 'its time stood at ' + str(heard['last'])}")
    print(f"the song's end at {heard['end']:.3f} s: the sound played on to {heard['last']:.3f} s "
          f"of the time line, into the repeat from {heard['loopFrom']:.3f} s")
except (TimeoutError, EOFError, RuntimeError, OSError) as e:
    fail(str(e))
finally:
    if browser:
        browser.close()

if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print(f"page in {kind}: the dialog, the demo, the still frame and the real-time figures")
