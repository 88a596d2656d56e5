#!/usr/bin/env python3
"""Click to line: the real glypher window, a result made by one of its five
buttons, Injecter clicked, and the time until the receiving window has the
whole line; beside it `xdotool type` of the same texts as a yardstick.
Runs inside a desktop of its own (see click-to-line.sh); prints Markdown."""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import Receiver, levenshtein, read_lines  # noqa: E402

# Centres of the main window's buttons, in pixels of its client area at 96 dpi
# (their twips divided by 15).
BUTTONS = {
    "smileys": (88, 72),
    "waves": (88, 96),
    "drawings": (256, 96),
    "random case": (88, 120),
    "look-alikes": (256, 120),
}
INJECTER = (300, 72)
MESSAGE_BOX = (156, 25)
MAIN_WINDOW_SIZE = (345, 136)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def keymap():
    return run(["xmodmap", "-pke"]).stdout


def window_geometry(window):
    """Absolute position and size of a window's client area."""
    values = {}
    for line in run(["xwininfo", "-id", str(window)]).stdout.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]), values.get("Map State", ""))


def focused_window():
    out = run(["xdotool", "getwindowfocus"]).stdout.strip()
    return int(out) if out else 0


class Tool:
    """The glypher program with its main window on screen."""

    def __init__(self, program, clicker):
        self.clicker = clicker
        self.process = subprocess.Popen([program], env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.window = None
        deadline = time.monotonic() + 30
        while self.window is None:
            if time.monotonic() > deadline:
                raise RuntimeError("the main window never showed")
            time.sleep(0.1)
            found = run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)]).stdout.split()
            for candidate in found:
                if window_geometry(candidate)[2:4] == MAIN_WINDOW_SIZE:
                    self.window = int(candidate)

    def click(self, point):
        x, y, _, _, _ = window_geometry(self.window)
        out = run([self.clicker, str(x + point[0]), str(y + point[1])], check=True).stdout
        return int(out.strip()) / 1e9

    def activate(self):
        for _ in range(50):
            run(["xdotool", "windowactivate", "--sync", str(self.window)])
            time.sleep(0.05)
            if focused_window() == self.window and window_geometry(self.window)[4] == "IsViewable":
                time.sleep(0.15)
                return
        raise RuntimeError("the main window could not be activated")

    def close(self):
        run(["wmctrl", "-i", "-c", hex(self.window)])
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def clipboard():
    return run(["xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"]).stdout


def wait_for_line(receiver, before, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        lines = read_lines(receiver.output)
        if len(lines) > before:
            return time.monotonic(), lines[before].decode("utf-8", "replace")
        if time.monotonic() > deadline:
            return None, None
        time.sleep(0.0005)


def summary(values):
    if not values:
        return "-"
    return f"{statistics.median(values):.0f} ({min(values):.0f}-{max(values):.0f})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--glypher", required=True)
    parser.add_argument("--build", required=True, help="folder holding injection-clicker, -xlib-receiver")
    parser.add_argument("--typist", required=True, help="the tests' typist-driver (--backend x11)")
    parser.add_argument("--qt-receiver", required=True)
    parser.add_argument("--runs", type=int, default=10, help="injections per button")
    parser.add_argument("--message", default="Salut à tous, ça va ?")
    parser.add_argument("--receivers", default="qt,qt-slow,xlib-slow")
    parser.add_argument("--slow-qt-us", type=int, default=300)
    parser.add_argument("--slow-xlib-us", type=int, default=1000)
    parser.add_argument("--without-xdotool", action="store_true")
    args = parser.parse_args()
    clicker = os.path.join(args.build, "injection-clicker")
    typist = [args.typist, "--backend", "x11"]
    labels = {"qt": "Qt text field",
              "qt-slow": f"Qt text field ({args.slow_qt_us} µs per key event)",
              "xlib-slow": f"Xlib window ({args.slow_xlib_us} µs per key press)"}
    print(f"Message: {args.message!r}; {args.runs} injections per button, buttons in turn.\n")
    print("| Receiver | Result | Typist | Exact | Wrong characters | Map changed | Click to line, ms: median (min-max) "
          "| Each run, ms (* map changed) |")
    print("|---|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as workdir:
        for kind in args.receivers.split(","):
            base, slow = kind.split("-")[0], kind.endswith("-slow")
            programs = {"qt": args.qt_receiver, "xlib": os.path.join(args.build, "injection-xlib-receiver")}
            slow_us = (args.slow_qt_us if base == "qt" else args.slow_xlib_us) if slow else 0
            os.makedirs(os.path.join(workdir, kind), exist_ok=True)
            receiver = Receiver(base, programs, os.path.join(workdir, kind), slow_us)
            receiver_window = focused_window()
            map_at_start = keymap()
            tool = Tool(args.glypher, clicker)
            try:
                # The message, typed into the tool's message box by the
                # benchmark's own typist (which gives its keys back on exit).
                tool.activate()
                tool.click(MESSAGE_BOX)
                subprocess.run(typist, input=(" " + args.message).encode(), check=True, stdout=subprocess.DEVNULL)
                subprocess.run(["xdotool", "key", "Home", "Delete"], check=True)
                time.sleep(0.3)
                results = {name: [] for name in BUTTONS}
                first = None
                for run_index in range(args.runs):
                    for name, button in BUTTONS.items():
                        tool.activate()
                        tool.click(button)
                        time.sleep(0.2)
                        expected = " " + clipboard()
                        time.sleep(0.2)
                        before_map = keymap()
                        before = len(read_lines(receiver.output))
                        clicked = tool.click(INJECTER)
                        arrived, line = wait_for_line(receiver, before)
                        time.sleep(0.1)
                        changed = keymap() != before_map
                        if arrived is None:
                            entry = (None, len(expected), changed, expected)
                        else:
                            entry = ((arrived - clicked) * 1000, levenshtein(expected, line), changed, expected)
                        if first is None:
                            first = (name, entry)
                        results[name].append(entry)
                        time.sleep(0.1)
                        if focused_window() != receiver_window:
                            raise RuntimeError("the focus did not go back to the receiver")
                label = labels[kind]
                for name, entries in results.items():
                    times = [e[0] for e in entries if e[0] is not None]
                    wrong = [e[1] for e in entries]
                    exact = sum(1 for w in wrong if w == 0)
                    changes = sum(1 for e in entries if e[2])
                    each = " ".join(f"{e[0]:.0f}{'*' if e[2] else ''}" if e[0] is not None else "lost" for e in entries)
                    print(f"| {label} | {name} | glypher, Injecter clicked | {exact}/{len(entries)} | "
                          f"{' '.join(map(str, wrong))} | {changes}/{len(entries)} | {summary(times)} | {each} |")
                name, entry = first
                print(f"| {label} | {name}, first injection after start | glypher, Injecter clicked | "
                      f"{int(entry[1] == 0)}/1 | {entry[1]} | {int(entry[2])}/1 | {summary([entry[0]] if entry[0] else [])} | |")
                sys.stdout.flush()
                tool.close()
                restored = keymap() == map_at_start
                if not args.without_xdotool:
                    # The yardstick on the same texts, after glypher's runs:
                    # its map changes keep the window manager busy afterwards.
                    for name, entries in results.items():
                        times, wrong = [], []
                        for entry in entries[:3]:
                            expected = entry[3]
                            before = len(read_lines(receiver.output))
                            started = time.monotonic()
                            subprocess.run(["xdotool", "type", "--", expected], check=True)
                            subprocess.run(["xdotool", "key", "Return"], check=True)
                            arrived, line = wait_for_line(receiver, before, timeout=30)
                            if arrived is None:
                                wrong.append(len(expected))
                                continue
                            times.append((arrived - started) * 1000)
                            wrong.append(levenshtein(expected, line))
                            time.sleep(0.3)
                        exact = sum(1 for w in wrong if w == 0)
                        print(f"| {label} | {name} | xdotool type (12 ms default delay), same texts | "
                              f"{exact}/{len(wrong)} | {' '.join(map(str, wrong))} | yes | {summary(times)} | {' '.join(f'{t:.0f}' for t in times)} |")
                        sys.stdout.flush()
                print(f"| {label} | | map after the tool closed: {'as found' if restored else 'CHANGED'} | | | | | |")
            finally:
                if tool.process.poll() is None:
                    tool.process.kill()
                receiver.close()


if __name__ == "__main__":
    main()
