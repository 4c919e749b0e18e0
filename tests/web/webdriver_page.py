"""The page test's tab over a WebDriver server, through Debian's
python3-selenium: WebKitGTK's WebKitWebDriver, which starts the MiniBrowser
on the X server in DISPLAY, and Chromium's chromedriver, which starts the
Chromium it is given. The same calls as devtools.py's tabs, so the page test
runs alike in every engine."""
import base64
import shutil
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.chrome.options import Options as ChromeOptions
from selenium.webdriver.chrome.service import Service as ChromeService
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
        try:
            self.driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver",
                                              options=options, service_log_path=log_path)
        except WebDriverException as e:
            raise RuntimeError(f"WebKitWebDriver: {e.msg}") from None
        self.driver.set_script_timeout(120)
        self.driver.set_window_rect(0, 0, width, height)

    def close(self):
        try:
            self.driver.quit()
        except (WebDriverException, OSError):
            pass


class Chromium:
    """Chromium under chromedriver: `command` is the browser and its
    arguments, with a profile of its own (one made for it, in place of any
    the command names, so that several can run at once). call() sends a
    DevTools command to its tab."""

    def __init__(self, command, log_path):
        options = ChromeOptions()
        options.binary_location = shutil.which(command[0]) or command[0]
        self.profile = tempfile.mkdtemp(prefix="chromium-profile.")
        for argument in command[1:]:
            if not argument.startswith("--user-data-dir="):
                options.add_argument(argument)
        options.add_argument(f"--user-data-dir={self.profile}")
        try:
            self.driver = webdriver.Chrome(service=ChromeService("/usr/bin/chromedriver",
                                                                 log_path=log_path),
                                           options=options)
        except WebDriverException as e:
            raise RuntimeError(f"chromedriver: {e.msg}") from None
        self.driver.set_script_timeout(120)

    def call(self, method, **params):
        try:
            return self.driver.execute_cdp_cmd(method, params)
        except WebDriverException as e:
            raise RuntimeError(f"{method}: {e.msg}") from None

    def close(self):
        try:
            self.driver.quit()
        except (WebDriverException, OSError):
            pass
        shutil.rmtree(self.profile, ignore_errors=True)


class DriverPage:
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
