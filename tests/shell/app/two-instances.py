#!/usr/bin/env python3
"""Two real glypher processes and one chat window, on X11 or sway: the user
clicks Injecter on the first (a long result), then, 50 ms or 600 ms later, on
the second. The click on the second takes the focus from the chat while the
first still types; the chat must still get two messages, each one whole
result, the first's first, and nothing else: never one message holding parts
of both. Receivers: a Qt field (native Wayland on sway) and xterm. Every
click goes through the desktop's pointer (the X server's; sway's, through
the session tool), as a hand's would.
    two-instances.py GLYPHER RECEIVER [RUNS]   (on an X11 desktop inside a D-Bus
                                                session, or in with-wayland-session.sh)
RUNS: receiver:seconds,... between the clicks (default qt:0.05,qt:0.6,xterm:0.05,xterm:0.6).
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

GLYPHER, RECEIVER = sys.argv[1:3]
RUNS = [(run.split(":")[0], float(run.split(":")[1]))
        for run in (sys.argv[3] if len(sys.argv) > 3 else "qt:0.05,qt:0.6,xterm:0.05,xterm:0.6").split(",")]
SWAY = os.environ.get("GLYPHER_TEST_COMPOSITOR") == "sway"
TOOL = os.environ.get("GLYPHER_SESSION_TOOL")
TITLE = "Gl¥Ph€R"
WORK = tempfile.mkdtemp(prefix="glypher-two-")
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


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()


def session_tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True).stdout.strip()


def click(x, y):
    if SWAY:
        session_tool("move", str(int(x)), str(int(y)))
        time.sleep(0.05)
        session_tool("click", str(int(x)), str(int(y)))
    else:
        xdotool("mousemove", str(int(x)), str(int(y)))
        time.sleep(0.02)
        xdotool("click", "1")


def keys(*combos):
    if SWAY:
        session_tool("key", *combos)
    else:
        xdotool("key", *combos)


def copy(text):
    command = ["wl-copy"] if SWAY else ["xclip", "-selection", "clipboard"]
    subprocess.run(command, input=text.encode(), check=True)


def sway_windows():
    """sway's windows: (pid, title, focused, client area x y w h)."""
    found = []

    def walk(node):
        if node.get("type") in ("con", "floating_con") and node.get("pid"):
            r, w = node["rect"], node["window_rect"]
            found.append((node["pid"], node.get("name") or "", node.get("focused"),
                          (r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"])))
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child)
    walk(json.loads(subprocess.run(["swaymsg", "-t", "get_tree"], capture_output=True, text=True).stdout))
    return found


def focused_window():
    """The window with the focus: its X id, or on sway its pid."""
    if SWAY:
        return next((str(pid) for pid, _, focused, _ in sway_windows() if focused), "")
    return xdotool("getwindowfocus", "-f")


def place(window, x, y):
    """The window's top left corner at x, y of the screen."""
    if SWAY:
        subprocess.run(["swaymsg", f"[pid={window}] floating enable, move absolute position {x} {y}"],
                       capture_output=True)
    else:
        xdotool("windowmove", window, str(x), str(y))


def area(window):
    """x, y, width, height of the window's client area on the screen."""
    if SWAY:
        return next((rect for pid, _, _, rect in sway_windows() if str(pid) == window), (0, 0, 0, 0))
    geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", window).splitlines())
    return int(geometry["X"]), int(geometry["Y"]), int(geometry["WIDTH"]), int(geometry["HEIGHT"])


def screenshot(name):
    shot = os.path.join(os.environ.get("GLYPHER_SCREENSHOT_DIR") or WORK,
                        f"two-instances-{'sway' if SWAY else 'x11'}-{name}.png")
    if SWAY:
        session_tool("screenshot", shot)
    else:
        subprocess.run(["import", "-window", "root", shot])


class Chat:
    def __init__(self, kind):
        self.kind = kind
        self.path = os.path.join(WORK, kind + ".txt")
        env = dict(os.environ, LC_ALL="C.UTF-8")
        if kind == "qt":
            if SWAY:
                env["QT_QPA_PLATFORM"] = "wayland"
            self.process = subprocess.Popen([RECEIVER, "-qwindowtitle", "chat", self.path], stdout=subprocess.PIPE,
                                            env=env)
            line = self.process.stdout.readline()
            assert line.startswith(b"ready "), line
            self.window = str(self.process.pid) if SWAY else line.split()[1].decode()
        else:
            wid = os.path.join(WORK, "xterm.wid")
            script = f"printf %s \"$WINDOWID\" > '{wid}'; stty -echo; exec cat >> '{self.path}'"
            self.process = subprocess.Popen(["xterm", "-u8", "-title", "chat", "-e", "sh", "-c", script], env=env)
            assert wait_for(lambda: os.path.exists(wid) and os.path.getsize(wid) > 0, 20), "xterm never started"
            with open(wid) as f:
                self.window = str(self.process.pid) if SWAY else f.read().strip()
        if not SWAY:
            place(self.window, 0, 0)
        time.sleep(0.5)

    def focus(self):
        """A click into the window, above where the tools stand."""
        x, y, _, _ = area(self.window)
        click(x + 40, y + 15)
        return wait_for(lambda: focused_window() == self.window, 5)

    def lines(self):
        try:
            with open(self.path, "rb") as f:
                return f.read().split(b"\n")[:-1]
        except FileNotFoundError:
            return []

    def close(self):
        self.process.kill()
        self.process.wait()


class Glypher:
    def __init__(self, x, y):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.process = subprocess.Popen([GLYPHER], env=env)
        self.window = wait_for(self._find, 30)
        assert self.window is not None, "the main window is not on the accessibility bus"
        self.controls = {c.name: c for c in self.window}
        # The main window is shown (the splash has gone).
        assert wait_for(lambda: self.controls["Injecter"].queryComponent().getExtents(pyatspi.WINDOW_COORDS)[2] > 0,
                        10), "the main window never showed"
        time.sleep(0.3)
        if SWAY:
            assert wait_for(lambda: any(pid == self.process.pid and title == TITLE
                                        for pid, title, _, _ in sway_windows()), 10), "no window of the tool"
            self.desk_window = str(self.process.pid)
        else:
            found = wait_for(lambda: xdotool("search", "--onlyvisible", "--pid", str(self.process.pid), "--name", f"^{TITLE}$"), 10)
            assert found, "no X window of the tool"
            self.desk_window = found.split()[-1]
        place(self.desk_window, x, y)
        wait_for(lambda: abs(area(self.desk_window)[0] - x) < 20, 5)
        time.sleep(0.2)

    def _find(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "glypher" and app.get_process_id() == self.process.pid:
                for window in app:
                    if window is not None and window.childCount >= 10 and window.name == TITLE:
                        return window
        return None

    def extents(self, name):
        # A native Wayland client does not know where it sits on the screen:
        # the control's place in its window, plus where the window is.
        if not SWAY:
            return self.controls[name].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y, w, h = self.controls[name].queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        left, top, _, _ = area(self.desk_window)
        return left + x, top + y, w, h

    def click(self, name):
        x, y, w, h = self.extents(name)
        click(x + w // 2, y + h // 2)

    def text(self, name):
        return self.controls[name].queryText().getText(0, -1)

    def decorate(self, message):
        # Pasted, as a user would.
        # A first click right after another window had the focus may only
        # bring the window forward: the paste is tried again.
        for _ in range(3):
            copy(message)
            self.click("Message")
            time.sleep(0.1)
            keys("ctrl+a")
            keys("ctrl+v")
            if wait_for(lambda: self.text("Message") == message, 3):
                break
        if self.text("Message") != message:
            screenshot("not-pasted")
        assert self.text("Message") == message, f"the message was not pasted into {self.process.pid} ({len(self.text('Message'))} characters)"
        before = self.text("Résultat")
        self.click("Ajouter smileys")
        wait_for(lambda: self.text("Résultat") != before, 5)
        return self.text("Résultat")

    def close(self):
        # As its close button would (a killed virtual keyboard leaves sway's
        # seat without a keymap for new clients until a keyboard types again).
        if SWAY:
            subprocess.run(["swaymsg", f"[pid={self.process.pid}] kill"], capture_output=True)
            try:
                self.process.wait(10)
                return
            except subprocess.TimeoutExpired:
                pass
        self.process.kill()
        self.process.wait()


def main():
    message = "A" * 3000
    for kind in dict.fromkeys(kind for kind, _ in RUNS):
        chat = Chat(kind)
        for delay in (delay for k, delay in RUNS if k == kind):
            what = f"{kind}, second click {delay * 1000:.0f} ms after the first"
            # Two tools side by side, as the user started them.
            first, second = Glypher(0, 300), Glypher(520, 300)
            results = [first.decorate(message), second.decorate(message)]
            check(chat.focus(), f"{what}: the chat has the focus")
            before = len(chat.lines())
            first.click("Injecter")
            time.sleep(delay)
            second.click("Injecter")
            wait_for(lambda: len(chat.lines()) >= before + 2, 30)
            time.sleep(0.5)  # nothing more comes
            got = chat.lines()[before:]
            expected = [(" " + r).encode() for r in results]
            if got != expected:
                screenshot(f"{kind}-{delay}")
            check(got == expected,
                  f"{what}: two whole messages, the first's first "
                  f"(got {len(got)} lines of {[len(line) for line in got]} bytes, expected {[len(e) for e in expected]})")
            first.close()
            second.close()
            # What a failed run left in the box goes, so the next one starts afresh.
            chat.focus()
            keys("Return")
            wait_for(lambda: len(chat.lines()) > before + len(got), 5)
        chat.close()
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
