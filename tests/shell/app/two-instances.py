#!/usr/bin/env python3
"""Two real glypher processes and one chat window on an X11 desktop: the user
clicks Injecter on the first (a long result), then, 50 ms or 600 ms later, on
the second. The click on the second takes the focus from the chat while the
first still types; the chat must still get two messages, each one whole
result, the first's first, and nothing else: never one message holding parts
of both. Receivers: a Qt field and xterm. Every click goes through the X
server's pointer, as a hand's would.
    two-instances.py GLYPHER RECEIVER   (on an X11 desktop, inside a D-Bus session)
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

GLYPHER, RECEIVER = sys.argv[1:3]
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


def click(x, y):
    xdotool("mousemove", str(int(x)), str(int(y)))
    time.sleep(0.02)
    xdotool("click", "1")


def focused_window():
    return xdotool("getwindowfocus", "-f")


class Chat:
    def __init__(self, kind):
        self.kind = kind
        self.path = os.path.join(WORK, kind + ".txt")
        env = dict(os.environ, LC_ALL="C.UTF-8")
        if kind == "qt":
            self.process = subprocess.Popen([RECEIVER, self.path], stdout=subprocess.PIPE, env=env)
            line = self.process.stdout.readline()
            assert line.startswith(b"ready "), line
            self.window = line.split()[1].decode()
        else:
            wid = os.path.join(WORK, "xterm.wid")
            script = f"printf %s \"$WINDOWID\" > '{wid}'; stty -echo; exec cat >> '{self.path}'"
            self.process = subprocess.Popen(["xterm", "-u8", "-title", "chat", "-e", "sh", "-c", script], env=env)
            assert wait_for(lambda: os.path.exists(wid) and os.path.getsize(wid) > 0, 20), "xterm never started"
            with open(wid) as f:
                self.window = f.read().strip()
        xdotool("windowmove", self.window, "0", "420")
        time.sleep(0.5)

    def focus(self):
        """A click into the window."""
        geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", self.window).splitlines())
        click(int(geometry["X"]) + 40, int(geometry["Y"]) + 15)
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
        self.x11 = wait_for(lambda: xdotool("search", "--pid", str(self.process.pid), "--name", f"^{TITLE}$"), 10)
        assert self.x11, "no X window of the tool"
        self.x11 = self.x11.split()[-1]
        xdotool("windowmove", self.x11, str(x), str(y))
        wait_for(lambda: self.extents("Injecter")[0] >= x, 5)

    def _find(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "glypher" and app.get_process_id() == self.process.pid:
                for window in app:
                    if window is not None and window.childCount >= 10 and window.name == TITLE:
                        return window
        return None

    def extents(self, name):
        return self.controls[name].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    def click(self, name):
        x, y, w, h = self.extents(name)
        click(x + w // 2, y + h // 2)

    def text(self, name):
        return self.controls[name].queryText().getText(0, -1)

    def decorate(self, message):
        # Pasted, as a user would.
        subprocess.run(["xclip", "-selection", "clipboard"], input=message.encode(), check=True)
        self.click("Message")
        xdotool("key", "ctrl+a", "ctrl+v")
        assert wait_for(lambda: self.text("Message") == message, 5), "the message was not pasted"
        before = self.text("Résultat")
        self.click("Ajouter smileys")
        wait_for(lambda: self.text("Résultat") != before, 5)
        return self.text("Résultat")

    def close(self):
        self.process.kill()
        self.process.wait()


def main():
    message = "A" * 3000
    for kind in ("qt", "xterm"):
        chat = Chat(kind)
        for delay in (0.05, 0.6):
            what = f"{kind}, second click {delay * 1000:.0f} ms after the first"
            # Two tools side by side, as the user started them.
            first, second = Glypher(0, 0), Glypher(520, 0)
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
                shots = os.environ.get("GLYPHER_SCREENSHOT_DIR") or WORK
                subprocess.run(["import", "-window", "root", os.path.join(shots, f"two-instances-{kind}-{delay}.png")])
                print("focus on", xdotool("getwindowfocus", "getwindowname"), flush=True)
            check(got == expected,
                  f"{what}: two whole messages, the first's first "
                  f"(got {len(got)} lines of {[len(line) for line in got]} bytes, expected {[len(e) for e in expected]})")
            first.close()
            second.close()
            # What a failed run left in the box goes, so the next one starts afresh.
            chat.focus()
            xdotool("key", "Return")
            wait_for(lambda: len(chat.lines()) > before + len(got), 5)
        chat.close()
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
