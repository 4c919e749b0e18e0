"""Headless Chromium driven over the DevTools protocol, on a pipe, so that
nothing but the standard library is needed: the browser, its tabs, and the
page's real-time figures with the script's thread time per pass from
Chromium's own trace. Used by the page test and the browser benchmark."""
import base64
import json
import math
import os
import re
import select
import subprocess
import time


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

    def start_trace(self, categories):
        self.trace = []
        self.trace_complete = False
        self.call("Tracing.start", transferMode="ReportEvents",
                  traceConfig={"includedCategories": categories})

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

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        print(f"screenshot {path}")

    def canvas(self):
        """The screen canvas's size and the colour of its pixel (2, 2)."""
        return self.value(
            "(() => { const c = document.getElementById('screen');"
            " const p = c.getContext('2d').getImageData(2, 2, 1, 1).data;"
            " return [c.width, c.height, p[0], p[1], p[2]]; })()")


def pass_thread_ms(events, passes):
    """The main thread's time, in ms, in each of the first `passes` animation
    frames of the trace, the pass the page measured in each: what the script
    itself took, without the waits for a processor that a busy machine adds
    to the page's own figures. The last measured pass, which also writes the
    figures, is left out."""
    frames = [e for e in events if e.get("name") == "FireAnimationFrame" and e.get("ph") == "X"
              and "tdur" in e]
    threads = {}
    for e in frames:
        threads.setdefault((e["pid"], e["tid"]), []).append(e)
    if not threads:
        return []
    frames = sorted(max(threads.values(), key=len), key=lambda e: e["ts"])[:passes - 1]
    return [e["tdur"] / 1e3 for e in frames]


def summary(ms):
    """Mean, 99th percentile, worst and its pass, and the first pass, of
    per-pass times; the first pass is named because the code it is the first
    to call is compiled in it."""
    ranked = sorted(ms)
    worst = max(range(len(ms)), key=ms.__getitem__)
    return (f"mean {sum(ms) / len(ms):.3f} ms, "
            f"99% within {ranked[min(len(ms) - 1, math.ceil(len(ms) * 0.99) - 1)]:.3f} ms, "
            f"worst {ms[worst]:.3f} ms (pass {worst}), the first pass {ms[0]:.3f} ms")


def measured_visit(browser, url, seconds):
    """A real-time run of URL?measure=SECONDS in a browser context of its own
    (a new process, so that no code an earlier page compiled is ready for
    it), traced: the page's figures, the page, and its passes' thread times."""
    page = Page(browser, browser.call("Target.createBrowserContext")["browserContextId"])
    browser.start_trace(["devtools.timeline"])
    page.open(f"{url}?measure={seconds}")
    figures = page.wait("(document.getElementById('measure') || {}).textContent",
                        "the measured figures", float(seconds) + 90)
    passes = re.match(r"passes (\d+)", figures)
    trace = browser.end_trace()
    return figures, page, pass_thread_ms(trace, int(passes.group(1))) if passes else []
