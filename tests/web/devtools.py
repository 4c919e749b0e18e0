"""Headless browsers driven with nothing but the standard library, where no
packaged driver serves: Firefox over WebDriver BiDi on its remote port (a
small websocket client below; Debian packages no geckodriver), for the page
test and the simulated run; and Chromium over the DevTools protocol on a
pipe, for the browser benchmark, which reads the script's thread time per
pass from Chromium's own trace of a real-time run (a stream of events that
the WebDriver clients do not pass on). The browser, its tabs with the same
calls as webdriver_page.py's, and the page's real-time figures."""
import base64
import json
import math
import os
import re
import select
import socket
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
        """A click at a point of the picture, in its own pixels."""
        at = self.value(
            "(() => { const c = document.getElementById('screen'), r = c.getBoundingClientRect();"
            " const s = Module.pageShown;"
            f" return [r.left + ({x} + 0.5) * r.width / s.w, r.top + ({y} + 0.5) * r.height / s.h];"
            " })()")
        for kind, buttons in (("mousePressed", 1), ("mouseReleased", 0)):
            self.call("Input.dispatchMouseEvent", type=kind, x=at[0], y=at[1], button="left",
                      buttons=buttons, clickCount=1)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        print(f"screenshot {path}")

    def canvas(self):
        """The picture's size and the colour of its pixel (2, 2)."""
        return self.value("Module.pagePixel(2, 2)")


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


def measured_visit(browser, url, seconds, hide=None):
    """A real-time run of URL?measure=SECONDS in a browser context of its own
    (a new process, so that no code an earlier page compiled is ready for
    it), traced: the page's figures, the page, and its passes' thread times.
    Firefox gives no trace: its thread times are left empty. In Firefox,
    hide=(AT, FOR) hides the page AT seconds into the demo, behind another
    tab, for FOR seconds."""
    if isinstance(browser, Firefox):
        page = FirefoxPage(browser, own_context=True)
        page.open(f"{url}?measure={seconds}")
        if hide:
            page.wait_stage("demo")
            time.sleep(hide[0])
            other = browser.call("browsingContext.create", type="tab")["context"]
            time.sleep(0.2)
            hidden = page.value("document.visibilityState")
            time.sleep(hide[1])
            browser.call("browsingContext.close", context=other)
            browser.call("browsingContext.activate", context=page.context)
            print(f"the page was {hidden} for {hide[1]} s from {hide[0]} s into the demo, "
                  f"then {page.value('document.visibilityState')}")
        figures = page.wait("(document.getElementById('measure') || {}).textContent",
                            "the measured figures", float(seconds) + 90)
        return figures, page, []
    page = Page(browser, browser.call("Target.createBrowserContext")["browserContextId"])
    browser.start_trace(["devtools.timeline"])
    page.open(f"{url}?measure={seconds}")
    figures = page.wait("(document.getElementById('measure') || {}).textContent",
                        "the measured figures", float(seconds) + 90)
    passes = re.match(r"passes (\d+)", figures)
    trace = browser.end_trace()
    return figures, page, pass_thread_ms(trace, int(passes.group(1))) if passes else []


class WebSocket:
    """A websocket client (RFC 6455) over a local TCP connection: text
    messages, masked as a client's must be; pings are answered."""

    def __init__(self, host, port, path, timeout=60):
        self.sock = socket.create_connection((host, port), timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\n"
                           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                           f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
                          .encode())
        self.buffer = b""
        deadline = time.monotonic() + timeout
        while b"\r\n\r\n" not in self.buffer:
            self._fill(deadline)
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n")[0] + b" ":
            raise RuntimeError(f"websocket {path}: {head.splitlines()[0].decode()}")

    def _fill(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([self.sock], [], [], left)[0]:
            raise TimeoutError("the browser did not answer")
        chunk = self.sock.recv(1 << 20)
        if not chunk:
            raise EOFError("the browser closed its websocket")
        self.buffer += chunk

    def _take(self, n, deadline):
        while len(self.buffer) < n:
            self._fill(deadline)
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def _frame(self, opcode, data):
        n = len(data)
        head = bytes([0x80 | opcode])
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 1 << 16:
            head += bytes([0x80 | 126]) + n.to_bytes(2, "big")
        else:
            head += bytes([0x80 | 127]) + n.to_bytes(8, "big")
        mask = os.urandom(4)
        masked = (int.from_bytes(data, "little") ^
                  int.from_bytes(mask * (n // 4 + 1), "little") % (1 << (8 * n))) if n else 0
        self.sock.sendall(head + mask + masked.to_bytes(n, "little"))

    def send(self, text):
        self._frame(0x1, text.encode())

    def receive(self, deadline):
        message = b""
        while True:
            b0, b1 = self._take(2, deadline)
            n = b1 & 0x7F
            if n == 126:
                n = int.from_bytes(self._take(2, deadline), "big")
            elif n == 127:
                n = int.from_bytes(self._take(8, deadline), "big")
            mask = self._take(4, deadline) if b1 & 0x80 else None
            data = self._take(n, deadline)
            if mask:
                data = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
            opcode = b0 & 0x0F
            if opcode == 0x8:
                raise EOFError("the browser closed its websocket")
            if opcode == 0x9:
                self._frame(0xA, data)
                continue
            if opcode == 0xA:
                continue
            message += data
            if b0 & 0x80:
                return message.decode()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


# Firefox's own preferences for the tests: sound may start without a gesture
# (the page's ?measure=S starts it by itself), and nothing goes online.
FIREFOX_PREFS = {
    "media.autoplay.default": 0,
    "media.autoplay.blocking_policy": 0,
    "media.autoplay.block-webaudio": False,
    "browser.shell.checkDefaultBrowser": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "browser.safebrowsing.update.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "full-screen-api.warning.timeout": 0,
}


class Firefox:
    """Headless Firefox with a profile of its own, driven over WebDriver BiDi
    on the remote port it picks itself (--remote-debugging-port 0), which it
    names on its standard error."""

    def __init__(self, command, profile, log_path, width=900, height=700, timeout=90):
        os.makedirs(profile, exist_ok=True)
        with open(os.path.join(profile, "user.js"), "w") as f:
            for name, value in FIREFOX_PREFS.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        self.log_path = log_path
        log = open(log_path, "w")
        self.process = subprocess.Popen(
            command + ["--headless", "--no-remote", "--profile", profile,
                       "--window-size", f"{width},{height}", "--remote-debugging-port", "0",
                       "about:blank"], stdout=log, stderr=log)
        log.close()
        deadline = time.monotonic() + timeout
        port = None
        while port is None:
            with open(log_path, errors="replace") as f:
                found = re.search(r"WebDriver BiDi listening on ws://127\.0\.0\.1:(\d+)", f.read())
            if found:
                port = int(found.group(1))
            elif self.process.poll() is not None or time.monotonic() > deadline:
                self.process.kill()
                self.process.wait()
                raise RuntimeError("Firefox did not open its remote port")
            else:
                time.sleep(0.1)
        try:
            self.socket = WebSocket("127.0.0.1", port, "/session")
            self.last_id = 0
            self.call("session.new", capabilities={})
        except (TimeoutError, EOFError, OSError, RuntimeError):
            self.process.kill()
            self.process.wait()
            raise

    def call(self, method, timeout=60, **params):
        self.last_id += 1
        self.socket.send(json.dumps({"id": self.last_id, "method": method, "params": params}))
        deadline = time.monotonic() + timeout
        while True:
            answer = json.loads(self.socket.receive(deadline))
            if answer.get("id") == self.last_id:
                if answer.get("type") == "error":
                    raise RuntimeError(f"{method}: {answer.get('error')}: {answer.get('message')}")
                return answer.get("result", {})

    def close(self):
        try:
            self.call("browser.close", timeout=10)
        except (TimeoutError, EOFError, OSError, RuntimeError):
            pass
        self.socket.close()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def bidi_value(remote):
    """A WebDriver BiDi remote value as the Python value it stands for."""
    kind, value = remote.get("type"), remote.get("value")
    if kind in ("undefined", "null"):
        return None
    if kind == "number" and isinstance(value, str):
        return {"NaN": math.nan, "-0": -0.0, "Infinity": math.inf, "-Infinity": -math.inf}[value]
    if kind in ("array", "set"):
        return [bidi_value(v) for v in value or []]
    if kind in ("object", "map"):
        return {(k if isinstance(k, str) else bidi_value(k)): bidi_value(v)
                for k, v in value or []}
    if kind == "bigint":
        return int(value)
    return value


class FirefoxPage(Page):
    """A tab of Firefox; in a user context of its own if `own_context`. The
    same calls as a Chromium tab, so the page test runs alike in both."""

    KEYS = {"Enter": "\ue007", "Escape": "\ue00c", " ": " "}

    def __init__(self, browser, own_context=False):
        self.browser = browser
        params = {"type": "tab"}
        if own_context:
            params["userContext"] = browser.call("browser.createUserContext")["userContext"]
        self.context = browser.call("browsingContext.create", **params)["context"]

    def call(self, method, timeout=60, **params):
        return self.browser.call(method, timeout=timeout, **params)

    def open(self, address):
        self.call("browsingContext.navigate", context=self.context, url=address, wait="none")

    def value(self, expression, timeout=60):
        result = self.call("script.evaluate", timeout=timeout, expression=expression,
                           target={"context": self.context}, awaitPromise=True,
                           resultOwnership="none", userActivation=False,
                           serializationOptions={"maxObjectDepth": 8})
        if result.get("type") == "exception":
            raise RuntimeError(f"{expression}: {result['exceptionDetails'].get('text')}")
        return bidi_value(result["result"])

    def key(self, key, code):
        value = self.KEYS[key]
        self.call("input.performActions", context=self.context, actions=[
            {"type": "key", "id": "keyboard", "actions": [
                {"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}])

    def click(self, x, y):
        at = self.value(
            "(() => { const c = document.getElementById('screen'), r = c.getBoundingClientRect();"
            " const s = Module.pageShown;"
            f" return [r.left + ({x} + 0.5) * r.width / s.w, r.top + ({y} + 0.5) * r.height / s.h];"
            " })()")
        self.call("input.performActions", context=self.context, actions=[
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
             "actions": [{"type": "pointerMove", "x": int(at[0]), "y": int(at[1])},
                         {"type": "pointerDown", "button": 0},
                         {"type": "pointerUp", "button": 0}]}])

    def screenshot(self, path):
        data = self.call("browsingContext.captureScreenshot", context=self.context)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        print(f"screenshot {path}")
