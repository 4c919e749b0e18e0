"""The page as a person uses it, in headless Chromium driven over the DevTools
protocol (on a pipe, so nothing but the standard library is needed): the
setup dialog, the fullscreen choice with Run, Escape into the still frame,
Quit, and a real-time run of ?measure=S whose figures it prints, with the
script's thread time per pass from Chromium's own trace of the same run,
then the song's end, where the sound must go on from the repeat's start.
Screenshots go into OUT_DIR. Every wait is on a condition, with a generous
deadline.
Usage: page.py URL OUT_DIR MEASURE_SECONDS CHROMIUM [ARGS...]"""
import base64
import json
import math
import os
import re
import select
import subprocess
import sys
import time

url, out_dir, measure_seconds = sys.argv[1], sys.argv[2], sys.argv[3]
command = sys.argv[4:]
failures = []


def fail(what):
    print("FAIL: " + what, flush=True)
    failures.append(what)


class Browser:
    """Chromium with --remote-debugging-pipe: commands in on fd 3, answers out
    on fd 4, each a JSON text ended by a NUL."""

    def __init__(self, args, log):
        to_chromium, self.to = os.pipe()
        self.fro, from_chromium = os.pipe()

        def pipes():
            a, b = os.dup(to_chromium), os.dup(from_chromium)
            os.dup2(a, 3)
            os.dup2(b, 4)

        self.process = subprocess.Popen(
            args + ["--remote-debugging-pipe", "about:blank"],
            stdout=log, stderr=log, preexec_fn=pipes, close_fds=False)
        os.close(to_chromium)
        os.close(from_chromium)
        self.buffer = b""
        self.last_id = 0
        self.trace = []  # events of Chromium's trace, as they arrive
        self.trace_complete = False

    def _message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fro], [], [], left)[0]:
                raise TimeoutError("Chromium did not answer")
            chunk = os.read(self.fro, 1 << 20)
            if not chunk:
                raise EOFError("Chromium closed its pipe")
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        message = json.loads(text)
        if message.get("method") == "Tracing.dataCollected":
            self.trace += message["params"]["value"]
        elif message.get("method") == "Tracing.tracingComplete":
            self.trace_complete = True
        return message

    def call(self, method, session=None, timeout=60, **params):
        self.last_id += 1
        message = {"id": self.last_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self._message(deadline)
            if answer.get("id") == self.last_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})

    def end_trace(self, timeout=60):
        """Ends the trace and waits for the rest of its events."""
        self.call("Tracing.end")
        deadline = time.monotonic() + timeout
        while not self.trace_complete:
            self._message(deadline)
        return self.trace

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except (TimeoutError, EOFError, OSError, RuntimeError):
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Page:
    def __init__(self, browser, context=None):
        """A new tab; in a browser context of its own (`context`), it runs in
        a new process, as a first visit does."""
        self.browser = browser
        target = browser.call("Target.createTarget", url="about:blank",
                              **({"browserContextId": context} if context else {}))["targetId"]
        self.session = browser.call("Target.attachToTarget", targetId=target,
                                    flatten=True)["sessionId"]
        self.call("Page.enable")

    def call(self, method, timeout=60, **params):
        return self.browser.call(method, session=self.session, timeout=timeout, **params)

    def open(self, address):
        self.call("Page.navigate", url=address)

    def value(self, expression, timeout=60):
        """The value of a script expression; a promise is waited for."""
        result = self.call("Runtime.evaluate", timeout=timeout, expression=expression,
                           returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait(self, expression, what, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = self.value(expression)
            if value:
                return value
            time.sleep(0.1)
        raise TimeoutError(f"{what}: not within {timeout} s")

    def stage(self):
        return self.value("(document.body && document.body.dataset.stage) || ''")

    def wait_stage(self, stage, timeout=60):
        self.wait(f"document.body && document.body.dataset.stage === '{stage}'", f"stage {stage}",
                  timeout)

    def key(self, key, code):
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=key, code=key,
                      windowsVirtualKeyCode=code, nativeVirtualKeyCode=code)

    def click(self, x, y):
        """A click at a point of the screen canvas, in canvas pixels."""
        at = self.value(
            "(() => { const c = document.getElementById('screen'), r = c.getBoundingClientRect();"
            f" return [r.left + ({x} + 0.5) * r.width / c.width,"
            f" r.top + ({y} + 0.5) * r.height / c.height]; }})()")
        for kind, buttons in (("mousePressed", 1), ("mouseReleased", 0)):
            self.call("Input.dispatchMouseEvent", type=kind, x=at[0], y=at[1], button="left",
                      buttons=buttons, clickCount=1)

    def screenshot(self, name):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        path = os.path.join(out_dir, name)
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        print(f"screenshot {path}")

    def canvas(self):
        """The screen canvas's size and the colour of its pixel (2, 2)."""
        return self.value(
            "(() => { const c = document.getElementById('screen');"
            " const p = c.getContext('2d').getImageData(2, 2, 1, 1).data;"
            " return [c.width, c.height, p[0], p[1], p[2]]; })()")


def thread_time_figures(events, passes):
    """The main thread's time in each of the first `passes` animation frames
    of the trace, the pass the page measured in each: what the script itself
    took, without the waits for a processor that a busy machine adds to the
    page's own figures. The last measured pass, which also writes the
    figures, is left out."""
    frames = [e for e in events if e.get("name") == "FireAnimationFrame" and e.get("ph") == "X"
              and "tdur" in e]
    if not frames:
        return "script per pass, thread time: no animation frames in the trace\n"
    threads = {}
    for e in frames:
        threads.setdefault((e["pid"], e["tid"]), []).append(e)
    frames = sorted(max(threads.values(), key=len), key=lambda e: e["ts"])[:passes - 1]
    ms = [e["tdur"] / 1e3 for e in frames]
    ranked = sorted(ms)
    worst = max(range(len(ms)), key=ms.__getitem__)
    # The first pass is named too: the code it is the first to call is
    # compiled in it.
    return (f"script per pass, thread time in Chromium's trace: mean {sum(ms) / len(ms):.3f} ms, "
            f"99% within {ranked[min(len(ms) - 1, math.ceil(len(ms) * 0.99) - 1)]:.3f} ms, "
            f"worst {ms[worst]:.3f} ms (pass {worst}), the first pass {ms[0]:.3f} ms\n")


def check(condition, what):
    if not condition:
        fail(what)


# The dialog's controls, in canvas pixels (dialog units times 1.5 across and
# 1.625 down): the centres of the fullscreen radio button and of Quit.
FULLSCREEN_RADIO = (60, 40)
QUIT_BUTTON = (225, 69)

os.makedirs(out_dir, exist_ok=True)
log = open(os.path.join(out_dir, "chromium.log"), "w")
browser = Browser(command, log)
try:
    page = Page(browser)

    # The dialog, drawn as on the desktop: 284 x 303, the grey face.
    page.open(url)
    page.wait_stage("dialog")
    width, height, r, g, b = page.canvas()
    check((width, height) == (284, 303), f"the dialog is {width} x {height}, not 284 x 303")
    check((r, g, b) == (0xC0, 0xC0, 0xC0), f"the dialog's face is {r},{g},{b}, not grey")
    page.screenshot("dialog.png")
    canvas_png = page.value("document.getElementById('screen').toDataURL('image/png')")
    with open(os.path.join(out_dir, "dialog-canvas.png"), "wb") as f:
        f.write(base64.b64decode(canvas_png.split(",", 1)[1]))

    # Fullscreen, then Run by Return: the fullscreen driver's 16-bit screen
    # of 320 x 240, and a request to the browser for the fullscreen.
    page.click(*FULLSCREEN_RADIO)
    page.key("Enter", 13)
    page.wait_stage("demo")
    page.wait("Number(document.body.dataset.scene) >= 1", "the intro's logo", 30)
    width, height = page.canvas()[:2]
    check((width, height) == (320, 240), f"the demo shows {width} x {height}, not 320 x 240")
    check(page.value("!!document.fullscreenElement"), "the page did not go fullscreen")
    page.screenshot("fullscreen.png")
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
    check(page.value("(() => { const c = document.getElementById('screen');"
                     " const d = c.getContext('2d').getImageData(0, 0, 320, 240).data;"
                     " for (let i = 0; i < d.length; i += 4) if (d[i] > 200) return true;"
                     " return false; })()"), "the still frame has no text")
    page.screenshot("still.png")

    # Quit by a click: the still frame, and no sound was started.
    page.open(url)
    page.wait_stage("dialog")
    page.click(*QUIT_BUTTON)
    page.wait_stage("still")
    check(page.value("document.getElementById('song').paused"), "Quit started the sound")

    # Real time, with the sound: the page's own figures, and Chromium's trace
    # of the same run for the thread time. A process of its own, so that no
    # code the pages above compiled is ready for it.
    page = Page(browser, browser.call("Target.createBrowserContext")["browserContextId"])
    browser.call("Tracing.start", transferMode="ReportEvents",
                 traceConfig={"includedCategories": ["devtools.timeline"]})
    page.open(url + f"?measure={measure_seconds}")
    figures = page.wait("(document.getElementById('measure') || {}).textContent",
                        "the measured figures", float(measure_seconds) + 90)
    passes = re.match(r"passes (\d+)", figures)
    trace = browser.end_trace()
    if passes:
        figures += thread_time_figures(trace, int(passes.group(1)))
    page.screenshot("scene.png")
    print(figures, end="")
    with open(os.path.join(out_dir, "realtime.txt"), "w") as f:
        f.write(figures)
    heard = [line for line in figures.splitlines() if line.startswith("sound heard")]
    check(heard and not heard[0].startswith("sound heard in 0 "), "the sound never played")
    if heard and "from" in heard[0]:
        words = heard[0].split()
        low, high = float(words[words.index("from") + 1]), float(words[words.index("to") + 1])
        check(-14.0 <= low and high <= 14.0,
              f"the sound and the scene clock were {low} .. {high} ms apart: over a tick")

    # The song's end, in the same page: the sound goes on from the repeat's
    # start, as the song does, not from the beginning. The element is sent to
    # just before the end and watched, frame by frame, until it plays again.
    heard = page.value(
        "(async () => { const s = Module.song, a = s.audio, seen = [];"
        " a.currentTime = s.end - 0.3;"
        " for (let t0 = performance.now(); performance.now() - t0 < 4000;) {"
        "   await new Promise(requestAnimationFrame);"
        "   seen.push([s.loops, a.currentTime, a.paused || a.seeking]); }"
        " return {end: s.end, loopFrom: s.loopFrom, seen: seen}; })()", timeout=30)
    looped = [t for loops, t, waiting in heard["seen"] if loops >= 1 and not waiting]
    check(looped, f"the sound did not go on past its end, at {heard['end']:.3f} s")
    if looped:
        print(f"the song's end at {heard['end']:.3f} s: the sound went on at {looped[0]:.3f} s"
              f" (the repeat starts at {heard['loopFrom']:.3f} s)")
        check(heard["loopFrom"] <= looped[0] < heard["loopFrom"] + 1,
              f"the sound went on at {looped[0]:.3f} s, not at the repeat's start,"
              f" {heard['loopFrom']:.3f} s")
except (TimeoutError, EOFError, RuntimeError, OSError) as e:
    fail(str(e))
finally:
    browser.close()
    log.close()

if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print("page: the dialog, the demo, the still frame and the real-time figures")
