"""Tavro as a screen reader sees it: the program started on a private accessibility bus and its
tree read and driven over AT-SPI, the path Orca takes (Orca itself is written on pyatspi).

Run under `dbus-run-session` so that the session bus, the accessibility bus and the program are
this test's own: the session bus starts at-spi2-core's bus launcher (/usr/libexec/
at-spi-bus-launcher, and through it the registry) when pyatspi first asks for the accessibility
bus, as a desktop session does. The launcher runs without DISPLAY (the test never sets it; only
the program gets one), so it does not publish this bus on the shared X server's root window. The program is a separate process: a client blocking on a D-Bus call inside the
program's own event loop would wait for itself.
"""

import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402
import pyatspi  # noqa: E402

# Roles a user acts on; everything else (text, panels, frames) is only read.
INTERACTIVE_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_LINK,
    pyatspi.ROLE_SCROLL_BAR, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_TABLE_ROW,
    pyatspi.ROLE_TREE_ITEM, pyatspi.ROLE_TABLE_CELL,
}

# Fields a screen reader reads or types into: named even where they cannot be pressed.
TEXT_FIELD_ROLES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT}

# The action each role must answer for a screen reader's "activate".
ACTION_FOR_ROLE = {
    pyatspi.ROLE_CHECK_BOX: "Toggle",
    pyatspi.ROLE_TOGGLE_BUTTON: "Toggle",
    pyatspi.ROLE_SLIDER: "Increase",
    pyatspi.ROLE_SCROLL_BAR: "Increase",
    pyatspi.ROLE_SPIN_BUTTON: "Increase",
    pyatspi.ROLE_ENTRY: "SetFocus",
}


class WalkFailure(AssertionError):
    pass


class WordBackend:
    """A backend that gives every word the same meaning and no conjugation, and answers everything
    else 404: the program starts with no words from the server and saves words locally only."""

    MEANING = "a meaning for every word"

    def __init__(self):
        replies = {
            "/api/translate/word": (200, json.dumps({"meaning": WordBackend.MEANING})),
            "/api/translate/conjugate": (200, json.dumps({"isVerb": False})),
        }

        class Handler(http.server.BaseHTTPRequestHandler):
            def _answer(self):
                length = int(self.headers.get("Content-Length") or 0)
                if length:
                    self.rfile.read(length)
                status, body = replies.get(self.path, (404, "{}")) if self.command == "POST" else (404, "{}")
                body = body.encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            do_GET = do_POST = do_PUT = do_DELETE = _answer

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d" % self.server.server_address[1]

    def stop(self):
        self.server.shutdown()


def test_display():
    """The virtual X server the interface tests' fixture started (TAVRO_XVFB_STATE names its
    state folder), or nothing to change when run by hand on a display of one's own."""
    state = os.environ.get("TAVRO_XVFB_STATE")
    if not state:
        return {}
    with open(os.path.join(state, "display")) as display:
        return {"DISPLAY": display.read().strip(), "QT_QPA_PLATFORM": "xcb"}


def wait_until(what, condition, timeout=40.0):
    """Polls condition() until it returns something true; raises with `what` after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            result = condition()
        except (gi.repository.GLib.Error, RuntimeError):
            result = None  # an object went away while it was read: read again
        if result:
            return result
        if time.monotonic() > deadline:
            raise WalkFailure("timed out waiting for " + what)
        time.sleep(0.1)


class Element:
    """One accessible object as read at one moment: its role, name and actions."""

    def __init__(self, accessible, path):
        self.accessible = accessible
        self.path = path
        self.role = accessible.getRole()
        self.role_name = accessible.getRoleName()
        self.name = accessible.name or ""
        self.description = accessible.description or ""
        self.children_roles = {child.getRole() for child in
                               (accessible.getChildAtIndex(i) for i in range(accessible.childCount))
                               if child is not None}
        try:
            action = accessible.queryAction()
            self.actions = [action.getName(i) for i in range(action.nActions)]
        except NotImplementedError:
            self.actions = []

    @property
    def interactive(self):
        return self.role in INTERACTIVE_ROLES or any(a != "SetFocus" for a in self.actions)

    def do(self, action_name):
        action = self.accessible.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if action_name not in names:
            raise WalkFailure("%s offers no %s action (only %s)" % (self, action_name, names))
        try:
            if not action.doAction(names.index(action_name)):
                raise WalkFailure("%s refused %s" % (self, action_name))
        except gi.repository.GLib.Error as error:
            # The program answers once the press has run, and opening a book can take longer
            # than the bus waits (under the sanitizers); what the press did is checked next.
            if "reply" not in str(error):
                raise

    def value(self):
        value = self.accessible.queryValue()
        return value.currentValue, value.minimumValue, value.maximumValue, value.minimumIncrement

    def __str__(self):
        return "%s %r" % (self.role_name, self.name)


class TavroSession:
    """The program started on a fresh data folder with the accessibility bus on."""

    def __init__(self, program):
        # libatspi gives up on a call after 800 ms; a program under the sanitizers on a busy
        # machine answers later than that, and a late answer is still the answer.
        Atspi.set_timeout(30000, 60000)
        self.data = tempfile.mkdtemp(prefix="tavro-atspi-")
        self.backend = WordBackend()
        env = dict(os.environ)
        env.update(test_display())
        env.update({
            "TAVRO_DATA_DIR": self.data,
            "TAVRO_BACKEND_URL": self.backend.url,
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "ASAN_OPTIONS": "detect_leaks=0",
        })
        self.program = subprocess.Popen([program], env=env)
        self.app = wait_until("the program on the accessibility bus", self._find_app, timeout=60)
        self.app.set_cache_mask(Atspi.Cache.NONE)

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        desktop.clear_cache()
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == self.program.pid:
                return app
        if self.program.poll() is not None:
            raise WalkFailure("the program ended with status %d" % self.program.returncode)
        return None

    def close(self):
        self.program.terminate()
        try:
            self.program.wait(10)
        except subprocess.TimeoutExpired:
            self.program.kill()
        self.backend.stop()
        shutil.rmtree(self.data, ignore_errors=True)

    # Reading the tree

    def windows(self):
        self.app.clear_cache()
        return [self.app.getChildAtIndex(i) for i in range(self.app.childCount)]

    def window_title(self):
        """The name of the program's main window (its dialogs are windows too, without a frame)."""
        for window in self.windows():
            if window is not None and window.getRole() == pyatspi.ROLE_FRAME:
                return window.name
        return None

    def elements(self):
        """Every showing element of the program's windows, depth first. A tree read while the
        program changes it (an element gone between two calls) is read again."""
        return wait_until("a whole reading of the tree", lambda: [self._read_elements()])[0]

    def _read_elements(self):
        found = []

        def visit(accessible, path):
            if accessible is None:
                return
            states = accessible.getState()
            if not states.contains(pyatspi.STATE_SHOWING) and accessible.getRole() != pyatspi.ROLE_FRAME:
                return
            element = Element(accessible, path)
            found.append(element)
            for i in range(accessible.childCount):
                visit(accessible.getChildAtIndex(i), path + [element.name or element.role_name])

        for window in self.windows():
            visit(window, [])
        return found

    def find(self, name, role=None, timeout=40.0):
        """The showing element of that name (and role), waiting for it to appear."""

        def match():
            for element in self.elements():
                if element.name == name and (role is None or element.role == role):
                    return element
            return None

        return wait_until("%s named %r" % (role or "an element", name), match, timeout)

    def find_where(self, what, predicate, timeout=40.0):
        def match():
            for element in self.elements():
                if predicate(element):
                    return element
            return None

        return wait_until(what, match, timeout)

    def gone(self, name, timeout=40.0):
        wait_until("%r to leave the screen" % name,
                   lambda: all(element.name != name for element in self.elements()), timeout)


def problems(elements):
    """The interactive elements a screen reader cannot use: no name, or no way to activate them;
    text fields without a name (a combo box's own, say); and groups that claim to be page tabs but
    hold other things."""
    found = []
    for element in elements:
        if element.role == pyatspi.ROLE_PAGE_TAB_LIST and element.children_roles - {pyatspi.ROLE_PAGE_TAB}:
            found.append(("not page tabs", element))
        if not element.interactive:
            if element.role in TEXT_FIELD_ROLES and not element.name.strip():
                found.append(("no name", element))
            continue
        if not element.name.strip():
            found.append(("no name", element))
        wanted = ACTION_FOR_ROLE.get(element.role, "Press")
        if wanted not in element.actions:
            found.append(("no %s action" % wanted, element))
    return found


def describe(elements):
    """One line per interactive element: role, name and actions."""
    return "\n".join("  %-14s %-48r %s" % (e.role_name, e.name[:48], ", ".join(e.actions))
                     for e in elements if e.interactive)
