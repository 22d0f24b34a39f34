#!/usr/bin/python3
"""What a screen reader finds: the program as built, on an X display of the test's own with the
desktop's accessibility bus, driven by real key presses alone and read through AT-SPI.

Every screen is reached by keys (xdotool on the test's display, where each key goes to whatever has
the focus), then its accessibility tree is walked: the controls in the table of that screen must be
there with their role and name, and no control that takes the focus may lack a name.

Then the same program with LANG=de_DE.UTF-8: the unlock screen, the vault and a question with Qt's
standard buttons speak German.

    accessibility_walk.py PROGRAM
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

import pyatspi

PROGRAM = os.path.abspath(sys.argv[1])
MASTER = "correct horse battery staple 42!"
RECORD = ("GitHub", "dev@example.org", "q7#Lw!2vR9zX$mTe")
RECORD_NAME = "GitHub — dev@example.org"

# Role and name of the controls of each screen. Qt gives a button that stays pressed (the sidebar's,
# the eye) the role of a check box, whose checked state a screen reader says with its name.
FIRST_START = [
    ("password text", "New Master Password"),
    ("password text", "Confirm Master Password"),
    ("progress bar", "Password strength"),
    ("push button", "Create Secure Vault"),
]
SIDEBAR = [
    ("check box", "Vault"),
    ("check box", "Generator"),
    ("check box", "Settings"),
    ("check box", "Logout"),
]
VAULT = SIDEBAR + [
    ("text", "Search"),
    ("push button", "Audit"),
    ("push button", "Add New"),
    ("table", "Credentials"),
    ("table cell", "GitHub"),
    ("table cell", "Password hidden"),
    ("table cell", "Copy password of {0}, Edit {0}, Delete {0}".format(RECORD_NAME)),
]
CREDENTIAL_DIALOG = [
    ("text", "Service"),
    ("text", "Account"),
    ("password text", "Password"),
    ("text", "Notes"),
    ("check box", "Show password"),
    ("push button", "Generate a new password"),
    ("progress bar", "Password strength"),
    ("push button", "Save Record"),
    ("push button", "Cancel"),
]
GENERATOR = SIDEBAR + [
    ("text", "Generated password"),
    ("push button", "Copy password"),
    ("combo box", "Mode"),
    ("slider", "Password Length"),
    ("check box", "Upper-case letters"),
    ("check box", "Lower-case letters"),
    ("check box", "Digits"),
    ("check box", "Symbols"),
    ("push button", "Generate New Password"),
]
SETTINGS = SIDEBAR + [
    ("spin button", "Auto-Lock Inactivity Limit"),
    ("spin button", "Clipboard Clearing Delay"),
    ("combo box", "Interface Theme"),
    ("push button", "Change Master Password"),
    ("push button", "Import…"),
    ("push button", "Export…"),
    ("push button", "Back Up…"),
    ("push button", "Factory Reset (Wipe All Data)"),
    ("push button", "Apply Configuration Changes"),
]
DELETE_BOX = [
    ("push button", "Delete"),
    ("push button", "Keep"),
]
AUDIT_DIALOG = [
    ("push button", "Got it"),
]
CHANGE_PASSWORD_DIALOG = [
    ("password text", "Current password"),
    ("password text", "New password"),
    ("password text", "Confirm new password"),
    ("push button", "Change Password"),
    ("push button", "Cancel"),
]
UNLOCK = [
    ("password text", "Enter Master Password"),
    ("push button", "Unlock Vault"),
]
# Reading order: the sidebar from the top, then the screen from its top left.
VAULT_TAB_ORDER = ["Vault", "Generator", "Settings", "Logout", "Search", "Audit", "Add New", "Credentials"]

failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what, flush=True)


def wait_for(condition, seconds=20.0, what="condition"):
    deadline = time.monotonic() + seconds
    while True:
        try:
            result = condition()
        except Exception:  # a tree that changes under the walk; asked again
            result = None
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError("waited %.0f s for %s" % (seconds, what))
        time.sleep(0.1)


class Desktop:
    """Xvfb, a window manager, a session bus and the accessibility bus, all the test's own."""

    def __init__(self, folder):
        self.folder = folder
        self.processes = []

    def start(self):
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        self.processes.append(xvfb)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.env = dict(os.environ)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.env["HOME"] = self.folder
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.folder, "config")
        self.env["XDG_STATE_HOME"] = os.path.join(self.folder, "state")
        self.env["XDG_DATA_HOME"] = os.path.join(self.folder, "data")
        for variable in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(variable, None)
        self.env["LANG"] = "C.UTF-8"
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=self.env)
        self.processes.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        # The launcher owns org.a11y.Bus on the session bus; the registry is started on demand.
        # In a process group of its own: the bus it starts is ended with it.
        self.processes.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                               env=self.env, stderr=subprocess.DEVNULL, start_new_session=True))
        self.openbox = None
        wait_for(self._window_manager_up, 60, "openbox")
        # This process reads the tree through the same buses.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["DISPLAY"] = self.env["DISPLAY"]

    def _window_manager_up(self):
        # On a busy machine the window manager can give up on a display that is not answering yet;
        # it is started again until the desktop is there.
        if self.openbox is None or self.openbox.poll() is not None:
            self.openbox = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
            self.processes.append(self.openbox)
            return False
        return self.xdotool("get_desktop")

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def key(self, *keys):
        for key in keys:
            if not self.xdotool("key", "--clearmodifiers", key):
                raise RuntimeError("xdotool could not press " + key)
            time.sleep(0.15)

    def type(self, text):
        if not self.xdotool("type", "--delay", "30", text):
            raise RuntimeError("xdotool could not type")

    def close(self):
        for process in reversed(self.processes):
            if process.args[0].endswith("at-spi-bus-launcher"):
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            process.terminate()
        for process in reversed(self.processes):
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()


class Program:
    """The program as built, with accessibility on, found on the accessibility bus by its process id."""

    def __init__(self, desktop, vault, language=None):
        env = dict(desktop.env)
        env["QT_QPA_PLATFORM"] = "xcb"
        # Qt speaks to the bus only when told that a screen reader runs, or always with this.
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["QT_ACCESSIBILITY"] = "1"
        if language:
            env["LANG"] = language
        self.process = subprocess.Popen([PROGRAM, "--vault", vault], env=env)
        self.app = wait_for(self._find, 30, "the program on the accessibility bus")

    def _find(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def nodes(self):
        """Every accessible that shows, as (role, name, description, states, accessible)."""
        found = []

        def walk(node, depth):
            if node is None or depth > 40:
                return
            states = node.getState()
            role = node.getRoleName()
            if role != "application" and not states.contains(pyatspi.STATE_SHOWING):
                return
            name = node.name or ""
            # A combo box is named by its choice, as Qt does for screen readers on this desktop;
            # what it is for is the label it is labelled by.
            if role == "combo box":
                for relation in node.getRelationSet():
                    if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets():
                        name = relation.getTarget(0).name or name
            found.append((role, name, node.description or "", states, node))
            # A table's cells are its children; a large table would be walked for minutes.
            count = node.childCount if role != "table" else min(node.childCount, 64)
            for index in range(count):
                walk(node.getChildAtIndex(index), depth + 1)

        walk(self.app, 0)
        return found

    def focused(self):
        for role, name, _, states, _ in self.nodes():
            if states.contains(pyatspi.STATE_FOCUSED) and role not in ("frame", "dialog", "alert", "window",
                                                                         "layered pane", "filler", "panel"):
                return role, name
        return None

    def has(self, role, name):
        return any(r == role and n == name for r, n, _, _, _ in self.nodes())

    def wait_for_control(self, role, name, seconds=20.0):
        wait_for(lambda: self.has(role, name), seconds, "%s \"%s\"" % (role, name))

    def end(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def check_screen(program, screen, expected):
    """The controls of the table are there; no control that takes the focus is nameless."""
    nodes = program.nodes()
    shown = {(role, name) for role, name, _, _, _ in nodes}
    missing = [(role, name) for role, name in expected if (role, name) not in shown]
    for role, name in missing:
        fail("%s: no %s named \"%s\"" % (screen, role, name))
    if missing:
        print("  the screen has: %s" % sorted(shown), flush=True)
    for role, name, _, states, _ in nodes:
        if states.contains(pyatspi.STATE_FOCUSABLE) and not name.strip():
            fail("%s: a focusable %s has no name" % (screen, role))
    print("ok: %s, %d accessibles walked" % (screen, len(nodes)), flush=True)
    return nodes


def focus_until(desktop, program, role, name, limit=20):
    """Presses Tab until that control has the focus; the names passed on the way, in order."""
    passed = []
    for _ in range(limit):
        now = wait_for(program.focused, 5, "a focused control")
        if now == (role, name):
            return passed
        passed.append(now[1])
        desktop.key("Tab")
    raise TimeoutError("Tab never reached %s \"%s\" (passed %s)" % (role, name, passed))


def english_run(desktop, vault):
    program = Program(desktop, vault)
    try:
        # First start: the first field has the focus.
        program.wait_for_control("push button", "Create Secure Vault")
        check_screen(program, "first start", FIRST_START)
        wait_for(lambda: program.focused() == ("password text", "New Master Password"), what="focus in the first field")
        desktop.type(MASTER)
        desktop.key("Tab")
        desktop.type(MASTER)
        desktop.key("Return")

        program.wait_for_control("push button", "Add New", 60)
        desktop.key("ctrl+n")
        program.wait_for_control("push button", "Save Record")
        check_screen(program, "credential dialog", CREDENTIAL_DIALOG)
        wait_for(lambda: program.focused() == ("text", "Service"), what="focus in the service field")
        desktop.type(RECORD[0])
        desktop.key("Tab")
        desktop.type(RECORD[1])
        desktop.key("Tab")
        desktop.type(RECORD[2])
        # The eye says what a press does, and says the opposite once pressed.
        focus_until(desktop, program, "check box", "Show password")
        desktop.key("space")
        wait_for(lambda: program.focused() == ("check box", "Hide password"), what="the eye to say Hide password")
        desktop.key("Return")
        program.wait_for_control("table cell", "GitHub")
        check_screen(program, "vault", VAULT)

        # Reading order, by Tab alone, once round the screen.
        focus_until(desktop, program, "check box", "Vault")
        order = []
        for _ in range(len(VAULT_TAB_ORDER)):
            order.append(wait_for(program.focused, 5, "a focused control")[1])
            desktop.key("Tab")
        if order != VAULT_TAB_ORDER:
            fail("vault: Tab goes %s, reading order is %s" % (order, VAULT_TAB_ORDER))

        # The box asks with its title and text, and Escape leaves the record.
        focus_until(desktop, program, "table", "Credentials")
        desktop.key("Delete")
        program.wait_for_control("push button", "Keep")
        nodes = check_screen(program, "delete box", DELETE_BOX)
        if not any(name == "Delete Record" and RECORD[0] in description for _, name, description, _, _ in nodes):
            fail("delete box: no accessible says its title and its question")
        desktop.key("Escape")
        wait_for(lambda: not program.has("push button", "Keep"), what="the box to close")
        if not program.has("table cell", "GitHub"):
            fail("Escape in the delete box deleted the record")

        # Every dialog is left with Escape.
        focus_until(desktop, program, "push button", "Audit")
        desktop.key("space")
        program.wait_for_control("push button", "Got it")
        check_screen(program, "audit dialog", AUDIT_DIALOG)
        desktop.key("Escape")
        wait_for(lambda: not program.has("push button", "Got it"), what="the audit dialog to close")

        desktop.key("ctrl+2")
        program.wait_for_control("push button", "Generate New Password")
        check_screen(program, "generator", GENERATOR)
        shown = [node for role, name, _, _, node in program.nodes() if name == "Generated password"][0]
        before = shown.queryText().getText(0, -1)
        desktop.key("ctrl+g")
        wait_for(lambda: shown.queryText().getText(0, -1) != before, what="Ctrl+G to generate another password")

        desktop.key("ctrl+3")
        program.wait_for_control("push button", "Apply Configuration Changes")
        check_screen(program, "settings", SETTINGS)
        focus_until(desktop, program, "push button", "Change Master Password")
        desktop.key("space")
        program.wait_for_control("password text", "Current password")
        check_screen(program, "change of master password", CHANGE_PASSWORD_DIALOG)
        desktop.key("Escape")
        wait_for(lambda: not program.has("password text", "Current password"), what="the dialog to close")

        desktop.key("ctrl+1")
        program.wait_for_control("push button", "Add New")
        desktop.key("ctrl+l")
        program.wait_for_control("push button", "Unlock Vault")
        check_screen(program, "unlock screen", UNLOCK)
    finally:
        program.end()


GERMAN_UNLOCK = [
    ("password text", "Master-Passwort eingeben"),
    ("push button", "Tresor entsperren"),
]
GERMAN_VAULT = [
    ("check box", "Tresor"),
    ("check box", "Generator"),
    ("check box", "Einstellungen"),
    ("check box", "Abmelden"),
    ("text", "Suche"),
    ("push button", "Neu"),
    ("table cell", "Passwort von {0} kopieren, {0} bearbeiten, {0} löschen".format(RECORD_NAME)),
]
# The question about a weak master password has Qt's own Yes and No, from Qt's German translations.
GERMAN_WEAK_PASSWORD_BOX = [
    ("push button", "Ja"),
    ("push button", "Nein"),
]


def german_run(desktop, vault):
    program = Program(desktop, vault, "de_DE.UTF-8")
    try:
        program.wait_for_control("push button", "Tresor entsperren")
        check_screen(program, "German unlock screen", GERMAN_UNLOCK)
        wait_for(lambda: program.focused() == ("password text", "Master-Passwort eingeben"),
                 what="focus in the password field")
        desktop.type(MASTER)
        desktop.key("Return")
        program.wait_for_control("push button", "Neu", 60)
        check_screen(program, "German vault", GERMAN_VAULT)
    finally:
        program.end()

    # A new vault in German: the weak password's question, in Qt's words for its buttons.
    program = Program(desktop, os.path.join(os.path.dirname(vault), "second.db"), "de_DE.UTF-8")
    try:
        program.wait_for_control("push button", "Sicheren Tresor anlegen")
        wait_for(lambda: program.focused() == ("password text", "Neues Master-Passwort"), what="focus in the first field")
        desktop.type("abc")
        desktop.key("Tab")
        desktop.type("abc")
        desktop.key("Return")
        program.wait_for_control("push button", "Nein")
        nodes = check_screen(program, "German question", GERMAN_WEAK_PASSWORD_BOX)
        if not any(name == "Schwaches Master-Passwort" for _, name, _, _, _ in nodes):
            fail("German question: not named by its German title")
        desktop.key("Escape")
        wait_for(lambda: not program.has("push button", "Nein"), what="the question to close")
    finally:
        program.end()


def main():
    folder = tempfile.mkdtemp(prefix="corvane-a11y-")
    desktop = None
    try:
        desktop = Desktop(folder)
        desktop.start()
        vault = os.path.join(folder, "vault", "vault.db")
        os.mkdir(os.path.dirname(vault), 0o700)
        english_run(desktop, vault)
        german_run(desktop, vault)
    except Exception:
        traceback.print_exc()
        fail("the walk stopped")
    finally:
        if desktop:
            desktop.close()
        shutil.rmtree(folder, ignore_errors=True)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
