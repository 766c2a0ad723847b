"""The service's web page in headless Chromium, driven through Selenium.

    test_webpage.py --page INDEX_HTML [--morvaned P --ctl P --sim P]

Without the three programs the page runs against the loopback fake of the API
(fakeapi.py); with them, against the real service over the simulator on a pty, with
morvane-ctl switching beside it. The token cases always use the fake: the real service
asks for a token only on a non-loopback address, and the test talks to loopback alone.

Exits 77 (skipped) with the reason when Chromium, its driver or Selenium is missing.
"""

import argparse
import json
import os
import queue
import re
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# The fake is imported from the source tree, which must stay as it is.
sys.dont_write_bytecode = True

SKIP = 77
# The page must follow a change within a second; the real clock under a loaded machine
# gets a wide margin.
FOLLOW_S = 10
WAIT_S = 15

ON_RGB = "rgb(255, 0, 0)"
OFF_RGB = "rgb(128, 0, 0)"

ARGS = None
# Requests of the test's own go straight to loopback, never through a proxy.
DIRECT = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def missing_tools():
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "python3-selenium is not installed (scripts/deps.sh test installs it)"
    for tool, package in (("chromium", "chromium"), ("chromedriver", "chromium-driver")):
        if not shutil.which(tool):
            return "%s is not on PATH (scripts/deps.sh test installs %s)" % (tool, package)
    return None


class Browser:
    """Headless Chromium with a profile of its own, gone with the browser, asking for the
    languages given, most wanted first (None: the browser names none at all)."""

    def __init__(self, languages="it-IT"):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        self.profile = tempfile.mkdtemp(prefix="morvane-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium")
        for arg in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--user-data-dir=" + self.profile, "--window-size=1024,768",
                    # Loopback alone, whatever proxy the environment names.
                    "--no-proxy-server"):
            options.add_argument(arg)
        if languages:
            # --lang sets the browser's own language; on Linux what navigator.languages
            # gives the page comes from the accepted languages alone.
            options.add_argument("--lang=" + languages.split(",")[0])
            options.add_experimental_option("prefs", {"intl.accept_languages": languages})
        options.ignore_local_proxy_environment_variables()
        # Chromium's sandbox cannot start as root.
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        # The driver is named, so Selenium never goes looking for one to download.
        service = Service(executable_path=shutil.which("chromedriver"))
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.set_page_load_timeout(WAIT_S)
        self.driver.set_script_timeout(WAIT_S)
        # Every policy violation of the page is kept, from before its own script runs.
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": (
            "window.__violations = [];"
            "document.addEventListener('securitypolicyviolation', function (e) {"
            "  window.__violations.push(e.violatedDirective + ' ' + e.blockedURI); });")})
        if languages is None:
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": (
                "Object.defineProperty(Navigator.prototype, 'languages', { get: function () { return []; } });"
                "Object.defineProperty(Navigator.prototype, 'language', { get: function () { return ''; } });")})
        self.driver.execute_cdp_cmd("Accessibility.enable", {})

    def quit(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def viewport(self, width, height, mobile):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})

    def button(self, name):
        """The one button whose accessible name is name, as a screen reader finds it."""
        found = [b for b in self.driver.find_elements("css selector", "button")
                 if b.accessible_name == name]
        if len(found) != 1:
            raise AssertionError("%d buttons named %r" % (len(found), name))
        return found[0]

    def lamp(self, n):
        """(name, description, fill colour) of the picture whose name begins "LED n"."""
        tree = self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        found = []
        for node in tree:
            role = node.get("role", {}).get("value")
            name = node.get("name", {}).get("value", "")
            if role in ("image", "img") and (name == "LED %d" % n or name.startswith("LED %d " % n)):
                found.append(node)
        if len(found) != 1:
            raise AssertionError("%d lamps named LED %d" % (len(found), n))
        node = found[0]
        obj = self.driver.execute_cdp_cmd("DOM.resolveNode", {"backendNodeId": node["backendDOMNodeId"]})
        colour = self.driver.execute_cdp_cmd("Runtime.callFunctionOn", {
            "objectId": obj["object"]["objectId"], "returnByValue": True,
            "functionDeclaration": "function () { return getComputedStyle(this).backgroundColor; }"})
        return (node["name"]["value"], node.get("description", {}).get("value", ""),
                colour["result"]["value"])

    def wait(self, what, check, timeout=WAIT_S):
        """Polls check() until it is true; fails with what and the last value otherwise."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                last = check()
                if last:
                    return last
            except AssertionError as e:
                last = e
            time.sleep(0.1)
        raise AssertionError("%s: not within %d s (last: %r)" % (what, timeout, last))

    def wait_lamp(self, n, on, timeout=WAIT_S, words=("acceso", "spento")):
        word, rgb = (words[0], ON_RGB) if on else (words[1], OFF_RGB)

        def shows():
            name, description, colour = self.lamp(n)
            return colour == rgb and word in description.split() and name.startswith("LED %d" % n)
        self.wait("LED %d %s" % (n, word), shows, timeout)

    def status_text(self):
        return self.driver.execute_script(
            "var s = document.querySelector('[role=status]'); return s ? s.textContent : null;")

    def violations(self):
        return self.driver.execute_script("return window.__violations || [];")

    def severe_console(self):
        # The browser's own look for /favicon.ico is no request of the page's.
        return [e for e in self.driver.get_log("browser")
                if e["level"] == "SEVERE" and "/favicon.ico " not in e["message"]]


class FakeRig:
    """The loopback fake: Com1 and Com2, states switched by hand as another program would."""

    name = "fake"

    def __init__(self, token=None):
        from fakeapi import FakeApi
        self.api = FakeApi(ARGS.page, boards=(1, 2), token=token).start()
        self.url = self.api.url
        self.com = 1

    def start_state(self, status):
        self.api.set_status(self.com, status)

    def set_name(self, output, name):
        self.api.set_name(self.com, output, name)

    def switch_elsewhere(self, output, on):
        state = self.api.states[self.com] or 0
        bit = 1 << (output - 1)
        self.api.set_status(self.com, state | bit if on else state & ~bit)

    def stop(self):
        self.api.stop()


class LiveRig:
    """The real service on loopback over the simulator on a pty, mapped to Com2, beside
    another program that switches the board and records its answer where every program
    reads it; settings, the answers' record and locks in folders of the test's own.

    The other program is morvane-ctl once its answers reach that record; a build whose
    morvane-ctl records none switches through a second morvaned instead, whose answers
    the first one learns of only from the record, as it would of morvane-ctl's."""

    name = "live"

    def __init__(self):
        self.com = 2
        # mkdtemp's folder is the user's own and private, as the record's folder must be.
        self.home = tempfile.mkdtemp(prefix="morvane-webpage-")
        runtime = os.path.join(self.home, "run")
        os.mkdir(runtime, 0o700)
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "xdg"),
                        XDG_RUNTIME_DIR=runtime)
        self.other = None
        self.procs = []
        try:
            self._start()
        except BaseException:
            self.stop()
            raise

    def _start(self):
        # Our end of its stdin closes with this process, however it ends, and the
        # simulator then exits rather than being left behind.
        sim = self._spawn([ARGS.sim, "--stdin-control"], stdin=subprocess.PIPE, stderr=subprocess.DEVNULL)
        device = self._first_line(sim, "the simulator's device")
        threading.Thread(target=lambda: sim.stdout.read(), daemon=True).start()
        self.ctl("--force", "map", str(self.com), device)

        self.url = self._service()
        # Does morvane-ctl's answer reach the service?
        self.ctl("--port", str(self.com), "1", "off")
        deadline = time.monotonic() + FOLLOW_S
        while self._board(self.url)["status"] is None:
            if time.monotonic() > deadline:
                self.other = self._service()
                print("\nmorvane-ctl records no answer in this build: a second morvaned is the other program",
                      file=sys.stderr)
                break
            time.sleep(0.1)

    def _service(self):
        """A morvaned on a loopback port it picks and names on stderr: its address."""
        daemon = self._spawn([ARGS.morvaned, "--listen", "127.0.0.1:0", "--port", str(self.com)],
                             stdout=subprocess.DEVNULL)
        log = []
        found = queue.Queue()

        def read_log():
            for raw in daemon.stderr:
                line = raw.decode(errors="replace")
                log.append(line)
                m = re.search(r"in ascolto su (http://127\.0\.0\.1:[0-9]+/)", line)
                if m:
                    found.put(m.group(1))
            found.put(None)
        threading.Thread(target=read_log, daemon=True).start()
        try:
            url = found.get(timeout=WAIT_S)
        except queue.Empty:
            url = None
        if not url:
            raise AssertionError("morvaned named no loopback address within %d s: %s" % (WAIT_S, "".join(log)))
        self._board(url)
        return url

    def _board(self, url):
        with DIRECT.open(url + "api/v1/boards/%d" % self.com, timeout=WAIT_S) as reply:
            return json.loads(reply.read())

    def _spawn(self, argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE):
        proc = subprocess.Popen(argv, env=self.env, stdin=stdin, stdout=stdout, stderr=stderr)
        self.procs.append(proc)
        return proc

    def _first_line(self, proc, what):
        ready, _, _ = select.select([proc.stdout], [], [], WAIT_S)
        line = proc.stdout.readline().decode().strip() if ready else ""
        if not line:
            raise AssertionError("no %s within %d s" % (what, WAIT_S))
        return line

    def ctl(self, *args):
        run = subprocess.run([ARGS.ctl] + list(args), env=self.env, capture_output=True, timeout=WAIT_S)
        if run.returncode != 0:
            raise AssertionError("morvane-ctl %s: exit %d, %s" % (" ".join(args), run.returncode,
                                                                  run.stderr.decode(errors="replace")))
        return run.stdout.decode()

    def set_name(self, output, name):
        # Where the panel keeps the outputs' names, beside the port map that map wrote.
        conf = os.path.join(self.env["XDG_CONFIG_HOME"], "Morvane", "Morvane.conf")
        with open(conf, "a", encoding="utf-8") as f:
            f.write("\n[Names]\nCOM%d_%d=%s\n" % (self.com, output, name))

    def start_state(self, status):
        for output in range(1, 5):
            self.switch_elsewhere(output, bool(status >> (output - 1) & 1))

    def switch_elsewhere(self, output, on):
        if not self.other:
            self.ctl("--port", str(self.com), str(output), "on" if on else "off")
            return
        put = urllib.request.Request(self.other + "api/v1/boards/%d/outputs/%d" % (self.com, output),
                                     data=json.dumps({"on": on}).encode(), method="PUT",
                                     headers={"Content-Type": "application/json"})
        with DIRECT.open(put, timeout=WAIT_S) as reply:
            if reply.status != 200:
                raise AssertionError("the other morvaned answered %d" % reply.status)

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(timeout=5)
            for stream in (proc.stdin, proc.stdout, proc.stderr):
                if stream:
                    stream.close()
        shutil.rmtree(self.home, ignore_errors=True)


RIGS = {"fake": FakeRig, "live": LiveRig}


class PageCases:
    """What the page must do against any service: the rig says which."""

    rig_name = None

    def setUp(self):
        self.rig = RIGS[self.rig_name]()
        self.addCleanup(self.rig.stop)
        self.browser = Browser()
        self.addCleanup(self.browser.quit)
        self.rig.start_state(0)

    def load(self):
        self.browser.driver.get(self.rig.url)
        self.browser.wait_lamp(1, False)

    def test_click_switches_the_output_and_its_lamp(self):
        self.load()
        b = self.browser
        for n in (1, 3, 4):
            b.wait_lamp(n, False)
        b.button("LED 2 ON").click()
        b.wait_lamp(2, True)
        for n in (1, 3, 4):
            b.wait_lamp(n, False, timeout=1)
        b.wait("the status line after the answer",
               lambda: b.status_text() == "STATO COM  %d: Disconnesso" % self.rig.com)
        b.button("LED 2 OFF").click()
        b.wait_lamp(2, False)
        # Whole, under the policy its server sends with it.
        self.assertEqual(b.violations(), [])

    def test_lamps_follow_another_program_without_a_reload(self):
        self.load()
        b = self.browser
        marker = b.driver.execute_script("window.__notReloaded = true; return true;")
        self.assertTrue(marker)
        for output, on in ((3, True), (1, True), (3, False), (1, False)):
            self.rig.switch_elsewhere(output, on)
            b.wait_lamp(output, on, timeout=FOLLOW_S)
        self.assertTrue(b.driver.execute_script("return window.__notReloaded === true;"))

    def test_keyboard_reaches_and_presses_the_buttons(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        self.load()
        b = self.browser
        d = b.driver

        def focused_name():
            return d.switch_to.active_element.accessible_name

        # Tab from the top of the page, one key at a time, as a user would.
        d.find_element("css selector", "body").click()
        seen = []
        for _ in range(20):
            ActionChains(d).send_keys(Keys.TAB).perform()
            seen.append(focused_name())
            if seen[-1] == "LED 4 ON":
                break
        self.assertEqual(seen[-1], "LED 4 ON", "focus went through %r" % seen)
        self.assertEqual([s for s in seen if s.startswith("LED ")],
                         ["LED 1 ON", "LED 1 OFF", "LED 2 ON", "LED 2 OFF", "LED 3 ON",
                          "LED 3 OFF", "LED 4 ON"])
        ActionChains(d).send_keys(Keys.ENTER).perform()
        b.wait_lamp(4, True)
        # The focus stays where the switch began, so Tab goes on from there.
        self.assertEqual(focused_name(), "LED 4 ON")
        ActionChains(d).send_keys(Keys.TAB).perform()
        self.assertEqual(focused_name(), "LED 4 OFF")
        ActionChains(d).send_keys(Keys.SPACE).perform()
        b.wait_lamp(4, False)
        # Shift+Tab goes back, and Space on ON switches too.
        ActionChains(d).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        self.assertEqual(focused_name(), "LED 4 ON")
        ActionChains(d).send_keys(Keys.SPACE).perform()
        b.wait_lamp(4, True)

    def test_narrow_phone_screen_shows_everything_whole(self):
        b = self.browser
        # A long name, shown under its lamp, must wrap within its frame.
        name = "Irrigazione_del_giardino_sul_retro"
        self.rig.set_name(3, name)
        for width, height, mobile in ((360, 640, True), (1280, 800, False)):
            with self.subTest(width=width):
                b.viewport(width, height, mobile)
                self.load()
                self.assertEqual(b.lamp(3)[:2], ("LED 3", "spento " + name))
                self.assertTrue(any(e.text == name and e.is_displayed()
                                    for e in b.driver.find_elements("css selector", "span")))
                problems = b.driver.execute_script(LAYOUT_CHECK)
                self.assertEqual(problems, [], "at %d px" % width)
                shots = os.environ.get("MORVANE_PAGE_SCREENSHOTS")
                if shots:
                    b.driver.save_screenshot(os.path.join(shots, "page-%s-%d.png" % (self.rig.name, width)))


# Everything the user needs, inside the viewport's width, not cut, and not covered.
LAYOUT_CHECK = """
var problems = [];
var root = document.documentElement;
var width = root.clientWidth;
if (root.scrollWidth > width) problems.push('the page scrolls sideways: ' + root.scrollWidth + ' > ' + width);
var wanted = document.querySelectorAll('button, [role=img], [role=status], .caption, .name, h1');
if (wanted.length < 8 + 4 + 4 + 1) problems.push('only ' + wanted.length + ' controls found');
wanted.forEach(function (el) {
    var what = (el.getAttribute('aria-label') || el.textContent || el.className).trim();
    var r = el.getBoundingClientRect();
    if (el.closest('[hidden]')) return;
    if (!el.matches('button, [role=img]') && el.textContent.trim() === '') return;
    if (r.left < 0 || r.right > width) problems.push(what + ' reaches outside: ' + r.left + '..' + r.right);
    if (r.width < 1 || r.height < 1) problems.push(what + ' has no size');
    if (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1)
        problems.push(what + ' cuts its text: ' + el.scrollWidth + 'x' + el.scrollHeight
                      + ' in ' + el.clientWidth + 'x' + el.clientHeight);
    var x = Math.min(Math.max(r.left + r.width / 2, 0), width - 1);
    var y = r.top + r.height / 2;
    var top = document.elementFromPoint(x, y);
    if (y < root.clientHeight && top && top !== el && !el.contains(top))
        problems.push(what + ' is covered by ' + top.tagName + '.' + top.className);
});
var buttons = document.querySelectorAll('button');
buttons.forEach(function (el) {
    var r = el.getBoundingClientRect();
    if (!el.closest('[hidden]') && (r.height < 24 || r.width < 24))
        problems.push((el.getAttribute('aria-label') || el.textContent) + ' is too small to touch: '
                      + r.width + 'x' + r.height);
});
return problems;
"""


class FakePage(PageCases, unittest.TestCase):
    """The page's cases against the loopback fake of the API."""

    rig_name = "fake"


class LivePage(PageCases, unittest.TestCase):
    """The page's cases against the real morvaned, the simulator and morvane-ctl."""

    rig_name = "live"

    def setUp(self):
        if not (ARGS.morvaned and ARGS.ctl and ARGS.sim):
            self.skipTest("no --morvaned, --ctl and --sim: the fake alone")
        super().setUp()


class FakeOnlyCases(unittest.TestCase):
    """What only the fake can lay out: tokens, refusals, a dropped stream, odd names."""

    def setUp(self):
        self.browser = Browser()
        self.addCleanup(self.browser.quit)

    def rig(self, **kwargs):
        rig = FakeRig(**kwargs)
        self.addCleanup(rig.stop)
        rig.start_state(0)
        return rig

    def stored_token(self):
        return self.browser.driver.execute_script("return window.localStorage.getItem('morvane.token');")

    def test_token_asked_on_401_checked_kept_and_asked_again_when_wrong(self):
        rig = self.rig(token="s3gr3to-di-prova")
        b = self.browser
        d = b.driver
        d.get(rig.url)
        field = b.wait("the token form", lambda: next(
            (e for e in d.find_elements("css selector", "input[type=password]") if e.is_displayed()), None))
        self.assertEqual(d.find_element("css selector", "label[for=%s]" % field.get_attribute("id")).text, "Token")
        self.assertEqual(d.switch_to.active_element, field, "the form takes the focus")
        self.assertFalse(any(e.is_displayed() for e in d.find_elements("css selector", "button[aria-label]")),
                         "the buttons hide while no token is taken")
        self.assertIsNone(self.stored_token())
        self.assertEqual(d.get_cookies(), [])

        # A wrong token: asked again, and not kept.
        field.send_keys("sbagliato\n")
        b.wait("the form again, saying the token was wrong",
               lambda: field.is_displayed() and "Token non valido" in b.status_text())
        self.assertIsNone(self.stored_token())

        # The right one, typed and sent with Enter: the page works and keeps it.
        field.send_keys("s3gr3to-di-prova\n")
        b.wait_lamp(1, False)
        self.assertFalse(field.is_displayed())
        b.wait("the token kept", lambda: self.stored_token() == "s3gr3to-di-prova")
        b.button("LED 2 ON").click()
        b.wait_lamp(2, True)
        rig.switch_elsewhere(3, True)
        b.wait_lamp(3, True, timeout=FOLLOW_S)
        self.assertEqual(d.get_cookies(), [], "the token is never a cookie")
        after = [r for r in rig.api.requests if r[2] == "Bearer s3gr3to-di-prova"]
        self.assertTrue({"GET /api/v1/boards", "GET /api/v1/events", "PUT /api/v1/boards/1/outputs/2"}
                        <= {"%s %s" % (m, p) for m, p, _ in after}, rig.api.requests)

        # A new visit asks nothing.
        d.refresh()
        b.wait_lamp(2, True)
        self.assertFalse(d.find_element("css selector", "input[type=password]").is_displayed())

        # The service's token changed: the kept one is wrong, dropped, and asked for again.
        rig.api.token = "nuovo"
        d.refresh()
        b.wait("the form for a kept token that no longer works", lambda: d.find_element(
            "css selector", "input[type=password]").is_displayed() and "Token non valido" in b.status_text())
        self.assertIsNone(self.stored_token())

    def test_refusals_show_the_services_own_words(self):
        rig = self.rig()
        b = self.browser
        b.driver.get(rig.url)
        b.wait_lamp(2, False)
        for status, text in ((504, "La scheda non ha risposto"),
                             (503, "La porta Com1 non si apre: \u00e8 occupata"),
                             (400, "Richiesta non valida")):
            with self.subTest(status=status):
                rig.api.fail_next = (status, text)
                b.button("LED 2 ON").click()
                b.wait("the refusal in the status line", lambda: b.status_text() == text)
                b.wait_lamp(2, False, timeout=1)
        b.button("LED 2 ON").click()
        b.wait_lamp(2, True)
        b.wait("the status line back to the port's state", lambda: b.status_text() == "STATO COM  1: Disconnesso")

    def test_refusal_no_token_can_answer_asks_for_none(self):
        rig = self.rig()
        rig.api.refuse_origin = True
        b = self.browser
        d = b.driver
        d.get(rig.url)
        b.wait("the service's reason", lambda: b.status_text() == "richiesta da un'altra origine rifiutata")
        self.assertFalse(d.find_element("css selector", "input[type=password]").is_displayed())
        # Nothing is sent again and again for it.
        asked = len(rig.api.requests)
        time.sleep(3)
        self.assertEqual(len(rig.api.requests), asked, rig.api.requests)

    def test_stream_that_ends_is_read_again_and_misses_nothing(self):
        rig = self.rig()
        b = self.browser
        b.driver.get(rig.url)
        b.wait_lamp(1, False)
        b.wait("the event stream", lambda: rig.api.open_streams() == 1)
        for round_ in range(2):
            rig.api.drop_streams()
            b.wait("the stream closed", lambda: rig.api.open_streams() == 0)
            # A change while no stream is open comes through the page's read on reconnecting.
            rig.switch_elsewhere(1, round_ == 0)
            b.wait_lamp(1, round_ == 0, timeout=FOLLOW_S + 5)
            b.wait("the stream again", lambda: rig.api.open_streams() == 1, timeout=FOLLOW_S + 5)
            rig.switch_elsewhere(4, round_ == 0)
            b.wait_lamp(4, round_ == 0, timeout=FOLLOW_S)

    def test_names_are_shown_as_text_and_described_and_no_policy_is_broken(self):
        rig = self.rig()
        rig.api.set_name(1, 2, "Pompa")
        rig.api.set_name(1, 3, "<img src=x id=injected>&amp; luce")
        rig.start_state(2)
        b = self.browser
        d = b.driver
        d.get(rig.url)
        b.wait_lamp(2, True)
        self.assertEqual(b.lamp(2)[1], "acceso Pompa")
        name, description, _ = b.lamp(3)
        self.assertEqual((name, description), ("LED 3", "spento <img src=x id=injected>&amp; luce"))
        self.assertEqual(d.find_elements("css selector", "#injected"), [])
        self.assertEqual(b.lamp(1)[:2], ("LED 1", "spento"))
        shown = [e.text for e in d.find_elements("css selector", "*") if e.text in (
            "Pompa", "<img src=x id=injected>&amp; luce")]
        self.assertIn("Pompa", shown)
        self.assertIn("<img src=x id=injected>&amp; luce", shown)
        # The page ran whole under a policy that allows only its own script and style by
        # hash and requests to its own origin.
        b.button("LED 1 ON").click()
        b.wait_lamp(1, True)
        self.assertIn("script-src 'sha256-", rig.api.csp)
        self.assertEqual(b.violations(), [])
        self.assertEqual(b.severe_console(), [])
        self.assertEqual(rig.api.other_paths, [], "the page asked for something besides itself and the API")

    def test_no_answer_yet_is_neither_on_nor_off(self):
        rig = FakeRig()
        self.addCleanup(rig.stop)
        b = self.browser
        b.driver.get(rig.url)
        b.wait("the unknown state", lambda: b.lamp(1)[1] == "sconosciuto")
        for n in range(1, 5):
            name, description, colour = b.lamp(n)
            self.assertEqual((name, description), ("LED %d" % n, "sconosciuto"))
            self.assertNotIn(colour, (ON_RGB, OFF_RGB))
        rig.switch_elsewhere(2, True)
        b.wait_lamp(2, True, timeout=FOLLOW_S)
        b.wait_lamp(1, False, timeout=1)

    def test_reply_overtaken_by_an_event_does_not_undo_it(self):
        # The page reads the board once when it opens and again once the event stream is
        # open; a change told on the stream while those replies are on their way must stand
        # when they land, though neither has a newer time than the replies: a first answer
        # after none, and a limit set without a new answer.
        def first_answer(rig):
            rig.switch_elsewhere(2, True)

        def limit_set(rig):
            rig.api.set_limit(1, 3, 90500, None)

        for change, start, shows in (
                (first_answer, None, lambda b, d: b.lamp(2)[1] == "acceso"),
                (limit_set, 4, lambda b, d: d.find_element("id", "lamp3-limit").text == "max 90,5 s")):
            with self.subTest(change=change.__name__):
                rig = FakeRig()
                self.addCleanup(rig.stop)
                if start is not None:
                    rig.start_state(start)
                api = rig.api
                api.board_reply_delay = 1.0
                b = self.browser
                d = b.driver
                d.get(rig.url)
                b.wait("both replies made and the stream open",
                       lambda: api.board_replies_made >= 2 and api.open_streams() == 1)
                change(rig)
                b.wait("the change shown", lambda: shows(b, d), timeout=FOLLOW_S)
                b.wait("both replies sent", lambda: api.board_replies_sent >= 2, timeout=FOLLOW_S)
                # Time for the browser to take the late replies in.
                time.sleep(1.0)
                self.assertTrue(shows(b, d), "a late reply undid the change")


# The page's own texts in each language: the status line, the lamps' states as a screen
# reader hears them, the token form, and the limit line's words and decimal separator.
ITALIAN = {"lang": "it", "disconnected": "STATO COM  1: Disconnesso", "words": ("acceso", "spento"),
           "unknown": "sconosciuto", "asked": "Il servizio chiede un token di accesso.", "enter": "Entra",
           "port": "Porta", "max": "max 90,5 s", "off_in": r"spegne tra (\d+)(,\d)? s"}
ENGLISH = {"lang": "en", "disconnected": "COM STATUS  1: Disconnected", "words": ("on", "off"),
           "unknown": "unknown", "asked": "The service asks for an access token.", "enter": "Enter",
           "port": "Port", "max": "max 90.5 s", "off_in": r"off in (\d+)(\.\d)? s"}


class LanguageCases(unittest.TestCase):
    """The page speaks the browser's language: Italian for it, and when the browser names
    none; English for en, and for a browser that names only other languages."""

    ROWS = (
        ("en-US", ENGLISH),
        ("it-IT", ITALIAN),
        ("it-CH,en", ITALIAN),
        ("de-DE,en-GB,it", ENGLISH),
        ("de-DE,fr", ENGLISH),
        (None, ITALIAN),
    )

    def browser(self, languages):
        browser = Browser(languages)
        self.addCleanup(browser.quit)
        return browser

    def rig(self, **kwargs):
        rig = FakeRig(**kwargs)
        self.addCleanup(rig.stop)
        return rig

    def test_texts_follow_the_browsers_language(self):
        for languages, texts in self.ROWS:
            with self.subTest(languages=languages):
                rig = self.rig()
                b = self.browser(languages)
                d = b.driver
                d.get(rig.url)
                b.wait("the unknown state", lambda: b.lamp(1)[1] == texts["unknown"])
                self.assertEqual(d.execute_script("return document.documentElement.lang;"), texts["lang"])
                b.wait("the status line", lambda: b.status_text() == texts["disconnected"])
                self.assertEqual(d.find_element("css selector", "label[for=board]").get_attribute("textContent"),
                                 texts["port"])
                b.button("LED 2 ON").click()
                b.wait_lamp(2, True, words=texts["words"])
                b.wait_lamp(1, False, words=texts["words"], timeout=1)
                self.assertEqual(b.violations(), [])

    def test_token_form_in_the_browsers_language(self):
        for languages, texts in (("en-US", ENGLISH), ("it-IT", ITALIAN)):
            with self.subTest(languages=languages):
                rig = self.rig(token="s3gr3to")
                b = self.browser(languages)
                d = b.driver
                d.get(rig.url)
                b.wait("the token form", lambda: d.find_element("css selector", "input[type=password]").is_displayed())
                self.assertEqual(d.find_element("id", "login-text").text, texts["asked"])
                self.assertEqual(b.status_text(), texts["asked"])
                self.assertEqual(d.find_element("css selector", "form button[type=submit]").text, texts["enter"])

    def test_limit_and_time_left_shown_and_counted_down(self):
        for languages, texts in (("it-IT", ITALIAN), ("en-US", ENGLISH)):
            with self.subTest(languages=languages):
                rig = self.rig()
                rig.start_state(4)
                b = self.browser(languages)
                d = b.driver
                d.get(rig.url)
                b.wait_lamp(3, True, words=texts["words"])
                limit = d.find_element("id", "lamp3-limit")
                self.assertFalse(limit.is_displayed(), "no limit reported, no limit line")

                rig.api.set_limit(1, 3, 90500, 60000)
                pattern = "^" + re.escape(texts["max"]) + ", " + texts["off_in"] + "$"
                first = b.wait("the limit and the time left", lambda: re.match(pattern, limit.text))
                left = int(first.group(1))
                self.assertTrue(0 <= left <= 60, limit.text)
                # The other outputs report none, and show none.
                for k in (1, 2, 4):
                    self.assertFalse(d.find_element("id", "lamp%d-limit" % k).is_displayed())
                # Between events the time left goes down by itself.
                b.wait("the time left counting down", lambda: (
                    re.match(pattern, limit.text) and int(re.match(pattern, limit.text).group(1)) < left))

                # A limit without an off pending shows alone; with neither, nothing.
                rig.api.set_limit(1, 3, 90500, None)
                b.wait("the limit alone", lambda: limit.text == texts["max"])
                rig.api.set_limit(1, 3, None, None)
                b.wait("the line gone", lambda: not limit.is_displayed())
                self.assertEqual(b.violations(), [])



def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--morvaned")
    parser.add_argument("--ctl")
    parser.add_argument("--sim")
    ARGS, rest = parser.parse_known_args()
    why = missing_tools()
    if why:
        print("SKIP: " + why)
        return SKIP
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
