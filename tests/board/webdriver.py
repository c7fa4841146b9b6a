"""Debian's headless Chromium driven through chromedriver's WebDriver
interface, spoken over loopback HTTP with the standard library alone."""

import atexit
import json
import os
import shutil
import subprocess
import tempfile
import urllib.error
import urllib.request

import board_harness as bh

CHROMEDRIVER = "/usr/bin/chromedriver"
CHROMIUM = "/usr/bin/chromium"
START_WAIT_S = 30


class Browser:
    def __init__(self, phone_width=None):
        """A browser, as wide as a phone of that many CSS pixels when
        given (Chromium's own emulation of a phone's screen)."""
        self.port = bh.free_port()
        self.profile = tempfile.mkdtemp(prefix="discs-board-chromium-")
        atexit.register(shutil.rmtree, self.profile, ignore_errors=True)
        self.driver = subprocess.Popen([CHROMEDRIVER, f"--port={self.port}"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        atexit.register(self.quit)
        bh.wait_until(self._answers, "chromedriver to answer", START_WAIT_S, process=self.driver)
        options = {"binary": CHROMIUM,
                   "args": ["--headless", "--no-sandbox", "--disable-gpu", "--mute-audio",
                            "--autoplay-policy=no-user-gesture-required", f"--user-data-dir={self.profile}"]}
        if phone_width:
            options["mobileEmulation"] = {"deviceMetrics": {"width": phone_width, "height": 844, "pixelRatio": 3}}
        answer = self._call("POST", "/session",
                            {"capabilities": {"alwaysMatch": {"browserName": "chrome", "goog:chromeOptions": options}}})
        self.session = answer["value"]["sessionId"]

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=120) as response:
            return json.loads(response.read())

    def open(self, url):
        self._call("POST", f"/session/{self.session}/url", {"url": url})

    def run(self, script, *args):
        """A script's value; `arguments` holds the args."""
        return self._call("POST", f"/session/{self.session}/execute/sync", {"script": script, "args": list(args)})["value"]

    def _answers(self):
        try:
            self._call("GET", "/status")
            return True
        except OSError:
            return False

    def quit(self):
        if self.driver.poll() is None:
            try:
                self._call("DELETE", f"/session/{self.session}")
            except (OSError, AttributeError, urllib.error.URLError):
                pass
            self.driver.terminate()
            self.driver.wait(timeout=30)
