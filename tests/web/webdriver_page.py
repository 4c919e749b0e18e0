"""The page test's tab over a WebDriver server, through Debian's
python3-selenium: WebKitGTK's WebKitWebDriver, which starts the MiniBrowser
on the X server in DISPLAY. The same calls as devtools.py's tabs, so the
page test runs alike in every engine."""
import base64
import time

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.webkitgtk.options import Options

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


class WebKit:
    """WebKitGTK's MiniBrowser under WebKitWebDriver, its window at
    width x height. Sound starts only after a key or a click, as for a
    person, unless `autoplay`."""

    def __init__(self, log_path, width=900, height=700, autoplay=False):
        options = Options()
        options.binary_location = MINIBROWSER
        options.add_argument("--automation")
        if autoplay:
            options.add_argument("--autoplay-policy=allow")
        options.add_argument(f"--geometry={width}x{height}")
        self.driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver",
                                          options=options, service_log_path=log_path)
        self.driver.set_script_timeout(120)
        self.driver.set_window_rect(0, 0, width, height)

    def close(self):
        try:
            self.driver.quit()
        except (WebDriverException, OSError):
            pass


class WebKitPage:
    KEYS = {"Enter": Keys.ENTER, "Escape": Keys.ESCAPE, " ": Keys.SPACE}

    def __init__(self, browser):
        self.browser = browser
        self.driver = browser.driver

    def open(self, address):
        self.driver.get(address)

    def value(self, expression, timeout=60):
        """The value of a script expression; a promise is waited for."""
        self.driver.set_script_timeout(timeout)
        try:
            return self.driver.execute_script(f"return ({expression});")
        except WebDriverException as e:
            raise RuntimeError(f"{expression}: {e.msg}") from None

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
        ActionChains(self.driver).send_keys(self.KEYS[key]).perform()

    def click(self, x, y):
        """A real click at a point of the picture, in its own pixels."""
        at = self.value(
            "(() => { const c = document.getElementById('screen'), r = c.getBoundingClientRect();"
            " const s = Module.pageShown;"
            f" return [r.left + ({x} + 0.5) * r.width / s.w, r.top + ({y} + 0.5) * r.height / s.h];"
            " })()")
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(int(at[0]), int(at[1]))
        actions.pointer_action.click()
        actions.perform()

    def screenshot(self, path):
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.driver.get_screenshot_as_base64()))
        print(f"screenshot {path}")

    def canvas(self):
        """The picture's size and the colour of its pixel (2, 2)."""
        return self.value("Module.pagePixel(2, 2)")
