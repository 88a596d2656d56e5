#!/usr/bin/env python3
"""The real tool on a headless sway desktop (tests/sessions): receivers that
had the focus before the tool (a native Wayland Qt field, foot, xterm and a Qt
field on XWayland) get real decorated results, with every click going through
the compositor's pointer. What arrives is compared byte for byte with the
result the window shows; after each text the layout types as before. Also:
no other window to take the focus, the focus moved mid-typing, the window
closed mid-typing, the process killed mid-typing, and the window answering
while it types.
    sway-end-to-end.py GLYPHER RECEIVER USER_KEYBOARD   (inside with-wayland-session.sh)
Prints one line per check and a line "click to Enter" per injection; exits 1
on any failure.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

import pyatspi

GLYPHER, RECEIVER, USER_KEYBOARD = sys.argv[1:4]
HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.environ["GLYPHER_SESSION_TOOL"]
LAYOUT = os.environ.get("GLYPHER_TEST_LAYOUT", "us")
QWE = b"aze" if LAYOUT == "fr" else b"qwe"  # what the Q, W and E keys give
TITLE = "Gl¥Ph€R"
DOUBLE_CLICK_TIME = 0.5  # Qt's 400 ms, with a margin
WORK = tempfile.mkdtemp(prefix="glypher-e2e-")
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def wait_for(predicate, timeout=10.0, step=0.02):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def session_tool(*args, check_status=True):
    run = subprocess.run([TOOL, *args], capture_output=True, text=True)
    if check_status and run.returncode != 0:
        raise RuntimeError(f"session-tool {' '.join(args)}: {run.stderr.strip()}")
    return run.stdout


def windows():
    rows = []
    for line in session_tool("windows").splitlines():
        f = line.split("\t")
        rows.append({"kind": f[0], "x": int(f[1]), "y": int(f[2]), "w": int(f[3]), "h": int(f[4]), "title": f[-1]})
    return rows


def focused_title():
    line = session_tool("focused").strip()
    return line.split("\t")[-1] if line else ""


def is_title_of(shown, title):
    """A browser's page adds its last line to its window's title."""
    return shown == title or shown.startswith(title + " line ")


def layouts():
    """The layout new Wayland clients get, and XWayland's."""
    wayland = subprocess.run([TOOL, "layout"], capture_output=True, text=True)
    x11 = subprocess.run([TOOL, "layout", "--x11"], capture_output=True, text=True)
    return (wayland.stdout.strip() or "none: " + wayland.stderr.strip()), x11.stdout.strip()


def click(x, y, before_press=None):
    # The pointer comes to rest on the spot first, as a hand's would.
    session_tool("move", str(int(x)), str(int(y)))
    time.sleep(0.05)
    if before_press:
        before_press()
    session_tool("click", str(int(x)), str(int(y)))


class UserKeyboard:
    """The user's own keyboard, of the desktop's layout: evdev codes."""

    def __init__(self):
        self.process = subprocess.Popen([USER_KEYBOARD, LAYOUT], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        assert self.process.stdout.readline().strip() == b"ready"

    def keys(self, codes):
        self.process.stdin.write(codes.encode() + b"\n")
        self.process.stdin.flush()
        assert self.process.stdout.readline().strip() == b"done"


class Receiver:
    """A receiving program and the lines it has written: to a file, or
    (Chromium's page, browser-field.html beside this file) into
    its window's title, kept as they come. Also gtk3, a GTK 3 field (native),
    and chromium, native too (--ozone-platform=wayland), for the benchmarks."""

    def __init__(self, name):
        self.name = name
        self.title = "receiver " + name
        self.path = os.path.join(WORK, name + ".txt")
        self.title_lines = {} if name == "chromium" else None
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", GDK_BACKEND="wayland")
        cat = f"exec cat >> '{self.path}'"
        if name == "gtk3":
            command = [sys.executable, os.path.join(HERE, "gtk3-field.py"), self.title, self.path]
        elif name == "chromium":
            page = "file://" + os.path.join(HERE, "browser-field.html") + "#" + name
            # A fresh profile, nothing started beside the page; its sandbox refuses to run as root.
            command = ["chromium", "--ozone-platform=wayland", "--user-data-dir=" + os.path.join(WORK, "chromium"),
                       "--no-first-run", "--disable-background-networking", "--disable-component-update",
                       "--disable-sync", "--disable-gpu", "--app=" + page] + (["--no-sandbox"] if os.geteuid() == 0 else [])
        elif name == "qt-wayland":
            command, env["QT_QPA_PLATFORM"] = [RECEIVER, "-qwindowtitle", self.title, self.path], "wayland"
        elif name == "qt-xwayland":
            command, env["QT_QPA_PLATFORM"] = [RECEIVER, "-qwindowtitle", self.title, self.path], "xcb"
        elif name == "foot":
            command = ["foot", "--title", self.title, "--", "sh", "-c", cat]
        else:
            command = ["xterm", "-u8", "-title", self.title, "-e", "sh", "-c", cat]
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert wait_for(lambda: focused_title() == self.title, 20), self.title + " never had the focus"
        time.sleep(0.3)  # a terminal draws its first frames

    def lines(self):
        if self.title_lines is not None:
            return self._lines_from_title()
        try:
            with open(self.path, "rb") as f:
                return f.read().split(b"\n")[:-1]
        except FileNotFoundError:
            return []

    def _lines_from_title(self):
        prefix = self.title + " line "
        for row in windows():
            number, _, text = row["title"][len(prefix):].partition(" ")
            if row["title"].startswith(prefix) and number.isdigit():
                self.title_lines[int(number)] = urllib.parse.unquote(text).encode()
        # Lines the title showed too briefly to be seen are empty ones here.
        return [self.title_lines.get(n, b"") for n in range(1, max(self.title_lines, default=0) + 1)]

    def focus(self):
        """A click on the window, above where the tool floats."""
        rect = next(w for w in windows() if is_title_of(w["title"], self.title))
        click(rect["x"] + rect["w"] // 2, rect["y"] + 30)
        return wait_for(lambda: is_title_of(focused_title(), self.title), 5)


class Glypher:
    def __init__(self):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.process = subprocess.Popen([GLYPHER], env=env)
        assert wait_for(lambda: any(w["title"] == TITLE for w in windows()), 20), "no main window"
        self.window = wait_for(self._find, 20)
        assert self.window is not None, "the main window is not on the accessibility bus"
        self.controls = {c.name: c for c in self.window}
        wait_for(lambda: self.extents("Injecter")[2] > 0, 5)

    def _find(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "glypher":
                for window in app:
                    if window is not None and window.childCount >= 10 and window.name == TITLE:
                        return window
        return None

    def extents(self, name):
        # A native Wayland client does not know where it sits on the screen:
        # the control's place in its window, plus where sway put the window.
        x, y, w, h = self.controls[name].queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        window = next(row for row in windows() if row["title"] == TITLE)
        return window["x"] + x, window["y"] + y, w, h

    def click(self, name, before_press=None):
        # Two clicks on one box within the double-click time empty it, even
        # with a click on another window between them (the tool never sees
        # that one): the second waits.
        last = getattr(self, "_last_click", (None, 0.0))
        if last[0] == name:
            time.sleep(max(0.0, last[1] + DOUBLE_CLICK_TIME - time.monotonic()))
        x, y, w, h = self.extents(name)
        click(x + w // 2, y + h // 2, before_press)
        self._last_click = (name, time.monotonic())

    def text(self, name):
        return self.controls[name].queryText().getText(0, -1)

    def notice_shown(self, screenshot=None):
        """Whether the notice stands over the window. Its sentence does not
        reach the accessibility bus (only its name): the screenshot shows it."""
        shown = self.controls["Avis"].getState().contains(pyatspi.STATE_SHOWING)
        shots = os.environ.get("GLYPHER_SCREENSHOT_DIR")
        if shown and screenshot and shots:
            session_tool("screenshot", os.path.join(shots, f"sway-{screenshot}-{LAYOUT}.png"), check_status=False)
        return shown

    def answer_time(self):
        """How long the window takes to answer (its event loop reads the box)."""
        start = time.monotonic()
        self.text("Message")
        return time.monotonic() - start

    def set_message(self, message):
        # Pasted, as a user would: typing it through the layout would miss
        # its characters off the layout.
        subprocess.run(["wl-copy"], input=message.encode(), check=True)
        self.click("Message")
        if self.text("Message"):
            session_tool("key", "ctrl+a")
        session_tool("key", "ctrl+v")
        return wait_for(lambda: self.text("Message") == message, 5)

    def decorate(self, button):
        # The user comes back to the tool by its message box, as to write
        # there. (A first click on a button, right after a Wayland window had
        # the focus, left the result unchanged here, and so did the next one.)
        # Not twice in a row: a double click empties the box.
        if focused_title() != TITLE:
            self.click("Message")
        before = self.text("Résultat")
        self.click(button)
        wait_for(lambda: self.text("Résultat") != before, 1)
        return self.text("Résultat")

    def close(self):
        subprocess.run(["swaymsg", f'[title="^{TITLE}$"] kill'], capture_output=True)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def layout_types_as_before(receiver, keyboard, what):
    # The keymap goes back just after the Enter (for an X window, once
    # XWayland has handed the keys on): a moment after the line arrived.
    wait_for(lambda: layouts() == (LAYOUT, LAYOUT), 2)
    wayland, x11 = layouts()
    check(wayland == LAYOUT and x11 == LAYOUT, f"{what}: layout for Wayland and X clients still {LAYOUT} ({wayland}, {x11})")
    before = len(receiver.lines())
    keyboard.keys("16 17 18 28")
    wait_for(lambda: len(receiver.lines()) > before, 5)
    got = receiver.lines()[before:]
    check(got == [QWE], f"{what}: Q W E then Enter type {QWE.decode()} ({got!r})")


def inject(tool, receiver, keyboard, button):
    """The user clicks the receiver, then a decoration, then Injecter."""
    check(receiver.focus(), f"{receiver.name}: has the focus before the tool")
    result = tool.decorate(button)
    message = tool.text("Message")
    clipboard = subprocess.run(["wl-paste", "-n"], capture_output=True).stdout.decode()
    check(clipboard == result, f"{receiver.name} / {button}: the result is on the clipboard")
    before = len(receiver.lines())
    start = [0.0]
    tool.click("Injecter", lambda: start.__setitem__(0, time.monotonic()))
    arrived = wait_for(lambda: len(receiver.lines()) > before, 10, 0.002)
    elapsed = time.monotonic() - start[0]
    got = receiver.lines()[before:] if arrived else []
    expected = (" " + result).encode()
    print(f"click to Enter: {elapsed * 1000:.0f} ms, {len(result) + 1} characters into {receiver.name}", flush=True)
    check(got == [expected], f"{receiver.name} / {button}: {expected.decode()!r} arrived byte for byte ({got!r})")
    check(tool.text("Message") == message and tool.text("Résultat") == result,
          f"{receiver.name} / {button}: nothing typed into the tool")
    check(not tool.notice_shown(f"unexpected-notice-{receiver.name}"), f"{receiver.name} / {button}: no notice")
    clipboard = subprocess.run(["wl-paste", "-n"], capture_output=True).stdout.decode()
    check(clipboard == result, f"{receiver.name} / {button}: the result is on the clipboard again ({clipboard!r})")
    layout_types_as_before(receiver, keyboard, f"{receiver.name} / {button}")
    check(len(receiver.lines()) == before + 2, f"{receiver.name} / {button}: one pass, one line")


def long_message():
    return ("Ça va très bien, merci ! 5 € £ ¥ ° ¤ « » " * 80)[:3000]


def typing_started():
    """The typist's keymap is in force: the seat's layout reads as none we know."""
    probe = lambda: subprocess.run([TOOL, "layout"], capture_output=True, text=True).stdout.startswith("unknown")
    return wait_for(probe, 5, 0.005)


def main():
    keyboard = UserKeyboard()

    # No other window: nothing is typed, and the window says so.
    tool = Glypher()
    check(tool.set_message("seul"), "alone: message pasted")
    result = tool.decorate("Ajouter vagues")
    tool.click("Injecter")
    check(wait_for(lambda: tool.notice_shown("nothing-typed"), 5), "alone: the window says nothing was typed")
    check(tool.text("Message") == "seul" and tool.text("Résultat") == result,
          f"alone: nothing typed into the tool ({tool.text('Message')!r}, {tool.text('Résultat')!r}, {result!r})")
    tool.close()

    receivers = [Receiver(name) for name in ("qt-wayland", "foot", "xterm", "qt-xwayland")]
    tool = Glypher()
    check(tool.set_message("Salut à tous, ça va ? 5 €"), "message pasted")
    decorations = ["Ajouter vagues", "Ajouter smileys", "Lettres en symboles", "Casse au hasard", "Ajouter dessins"]
    for i, receiver in enumerate(receivers):
        for j in range(3):
            inject(tool, receiver, keyboard, decorations[(i + j) % len(decorations)])
    # A wave around a result already decorated.
    tool.click("Réutiliser le résultat")
    inject(tool, receivers[1], keyboard, "Ajouter vagues")

    # Characters beyond U+FFFF, which Chromium cuts to 16 bits as keys: pasted
    # into native windows (typed into X ones, and into GTK 3, which fetches
    # no paste), the result on the clipboard again afterwards.
    check(tool.set_message("Coucou 😀 à tous 🎉 !"), "emoji message pasted")
    for receiver in receivers + [Receiver(name) for name in ("chromium", "gtk3")]:
        inject(tool, receiver, keyboard, "Ajouter vagues")

    # The focus moves while a long result goes out: the rest and the Enter go
    # nowhere, and nothing of it reaches the window that took the focus. The
    # first window is busy (stopped) as the text goes out, so that the click
    # comes before it has fetched the pasted text.
    first, second = receivers[0], receivers[1]
    check(tool.set_message(long_message()), "long message pasted")
    check(first.focus(), "focus moved: the first window has the focus")
    result = tool.decorate("Ajouter vagues")
    lines = (len(first.lines()), len(second.lines()))
    first.process.send_signal(signal.SIGSTOP)
    tool.click("Injecter")
    check(typing_started(), "focus moved: typing has begun")
    answer = tool.answer_time()
    check(answer < 0.25, f"the window answers while it types ({answer * 1000:.0f} ms)")
    second.focus()
    first.process.send_signal(signal.SIGCONT)
    check(wait_for(lambda: tool.notice_shown("focus-moved"), 10), "focus moved: the window says so")
    time.sleep(0.3)
    check((len(first.lines()), len(second.lines())) == lines, "focus moved: no Enter anywhere")
    keyboard.keys("28")
    wait_for(lambda: len(second.lines()) > lines[1], 5)
    leaked = second.lines()[-1] if len(second.lines()) > lines[1] else b"?"
    check(leaked == b"", f"focus moved: nothing reached the second window ({leaked[:40]!r}, {len(leaked)} bytes)")
    first.focus()
    keyboard.keys("28")
    wait_for(lambda: len(first.lines()) > lines[0], 5)
    partial = first.lines()[-1].decode() if len(first.lines()) > lines[0] else "?"
    check(partial != " " + result and (" " + result).startswith(partial),
          f"focus moved: the first window got no more than a beginning of the text ({len(partial)} of {len(result) + 1})")
    layout_types_as_before(first, keyboard, "focus moved")

    # The window closed mid-typing: no Enter, the user's keymap back.
    target = receivers[3]
    check(target.focus(), "closed: the window has the focus")
    tool.decorate("Ajouter smileys")
    before = len(target.lines())
    tool.click("Injecter")
    check(typing_started(), "closed: typing has begun")
    tool.close()
    check(tool.process.returncode is not None, "closed: the process ended")
    time.sleep(0.3)
    check(len(target.lines()) == before, "closed: no Enter")
    # The user's keymap went back before the process ended; its virtual
    # keyboard then went with it, and sway's seat offers new Wayland clients
    # no keymap until a keyboard types again (as after any virtual keyboard).
    wayland, x11 = layouts()
    print(f"closed: right after, new Wayland clients get {wayland!r}, X clients {x11!r}", flush=True)
    check(x11 == LAYOUT, f"closed: X clients have {LAYOUT} at once ({x11})")
    keyboard.keys("16 17 18 28")
    wait_for(lambda: len(target.lines()) > before, 5)
    check(len(target.lines()) == before + 1 and target.lines()[-1].endswith(QWE),
          f"closed: Q W E type {QWE.decode()} after the part typed")
    wayland, x11 = layouts()
    check(wayland == LAYOUT and x11 == LAYOUT, f"closed: after the user's next key the layout is {LAYOUT} ({wayland}, {x11})")

    # The process killed mid-typing: its virtual keyboard goes with its connection.
    target = receivers[2]
    tool = Glypher()
    check(tool.set_message(long_message()[:1500]), "killed: long message pasted")
    check(target.focus(), "killed: the window has the focus")
    tool.decorate("Ajouter vagues")
    before = len(target.lines())
    tool.click("Injecter")
    check(typing_started(), "killed: typing has begun")
    tool.process.send_signal(signal.SIGKILL)
    tool.process.wait()
    time.sleep(0.3)
    check(len(target.lines()) == before, "killed: no Enter")
    wayland, x11 = layouts()
    print(f"killed: right after, new Wayland clients get {wayland!r}, X clients {x11!r}", flush=True)
    keyboard.keys("16 17 18 28")
    wait_for(lambda: len(target.lines()) > before, 5)
    check(len(target.lines()) == before + 1 and target.lines()[-1].endswith(QWE),
          f"killed: the user's next keys type {QWE.decode()}")
    wayland, x11 = layouts()
    check(wayland == LAYOUT and x11 == LAYOUT, f"killed: after the user's next key the layout is {LAYOUT} ({wayland}, {x11})")

    shots = os.environ.get("GLYPHER_SCREENSHOT_DIR")
    if shots:
        session_tool("screenshot", os.path.join(shots, f"sway-end-to-end-{LAYOUT}.png"), check_status=False)
    for receiver in receivers:
        receiver.process.kill()
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
