#!/usr/bin/env python3
"""Characters per second delivered exactly by glypher's X11 typist and by
`xdotool type` (as a yardstick), into a Qt text field and into xterm.
Runs inside a desktop of its own (see run.sh); prints a Markdown report."""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time


def build_text(length=500, letters_only=False):
    """Mixed Latin-1 ornaments and letters, the same every run; or, with
    `letters_only`, ASCII letters that every map has (no map change at all)."""
    if letters_only:
        rng = random.Random(5)
        return "".join(rng.choice("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ") for _ in range(length))
    ornaments = "¸¯´·°º¤«»©¨¿¬æø×÷±²³µ¶§¡¦®¹¼½¾"
    notation = "+^%~(){}[]"
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    accented = "éèêàùçôîÉÈÀÇÑØÅÆÞñøåæþ"
    pools = [ornaments] * 4 + [letters] * 4 + [accented] * 2 + [notation, " "]
    rng = random.Random(5)
    return "".join(rng.choice(rng.choice(pools)) for _ in range(length))


def levenshtein(a, b):
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


def read_lines(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return []
    return data.split(b"\n")[:-1]


class Receiver:
    def __init__(self, kind, programs, workdir, slow_us=0):
        self.output = os.path.join(workdir, kind + ".txt")
        env = dict(os.environ, LC_ALL="C.UTF-8")
        if kind in ("qt", "xlib"):
            self.process = subprocess.Popen([programs[kind], self.output]
                                            + ([str(slow_us)] if slow_us else []),
                                            stdout=subprocess.PIPE, env=env)
            line = self.process.stdout.readline()
            assert line.startswith(b"ready"), line
        else:
            wid = os.path.join(workdir, "wid")
            script = f"printf %s \"$WINDOWID\" > '{wid}'; stty -echo; exec cat >> '{self.output}'"
            self.process = subprocess.Popen(["xterm", "-u8", "-e", "sh", "-c", script], env=env)
            for _ in range(400):
                if os.path.exists(wid) and os.path.getsize(wid) > 0:
                    break
                time.sleep(0.05)
            with open(wid) as f:
                window = f.read().strip()
            # xdotool changes the keyboard map for every character it types and
            # openbox spends 40-100 ms on each change: after its runs the window
            # manager may need a while before it maps a new window.
            deadline = time.monotonic() + 300
            while b"IsViewable" not in subprocess.run(["xwininfo", "-id", window], capture_output=True).stdout:
                if time.monotonic() > deadline:
                    raise RuntimeError("the terminal never showed")
                time.sleep(0.2)
            # openbox may not focus a window that opens after synthetic typing: a click does.
            subprocess.run(["xdotool", "mousemove", "--window", window, "20", "20", "click", "1"], check=True)
        time.sleep(0.5)

    def warm_up(self, typist):
        """Waits until a line typed into the receiver arrives: it has the focus."""
        for _ in range(20):
            received, _ = run_once(self, [typist], " warm-up", timeout=5)
            if received == " warm-up":
                return
            print(f"warm-up: received {received!r}", file=sys.stderr)
        raise RuntimeError("the receiver never got the focus")

    def close(self):
        self.process.kill()
        self.process.wait()


def run_once(receiver, command, stdin_text, timeout=30):
    before = len(read_lines(receiver.output))
    start = time.monotonic()
    for step in command:
        subprocess.run(step, input=stdin_text.encode() if stdin_text is not None else None, check=True,
                       stdout=subprocess.DEVNULL)
    deadline = start + timeout
    while len(read_lines(receiver.output)) <= before:
        if time.monotonic() > deadline:
            return None, 0.0
        time.sleep(0.005)
    elapsed = time.monotonic() - start
    return read_lines(receiver.output)[-1].decode("utf-8", "replace"), elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="folder holding injection-xlib-receiver")
    parser.add_argument("--typist", required=True, help="the tests' typist-driver (--backend x11)")
    parser.add_argument("--qt-receiver", required=True, help="the Qt text field the tests type into (injection-receiver)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--delays-us", default="0,250,500,1000,2000")
    parser.add_argument("--without-xdotool", action="store_true", help="only glypher's typist")
    parser.add_argument("--slow-receiver-us", type=int, default=0,
                        help="the Qt and Xlib receivers spend this long on every key event (a heavy client)")
    parser.add_argument("--receivers", default="qt,terminal", help="among qt, xlib, terminal")
    parser.add_argument("--length", type=int, default=500, help="characters of the text")
    parser.add_argument("--letters-only", action="store_true",
                        help="ASCII letters and spaces: the map never changes, the keys' own pace is measured")
    args = parser.parse_args()
    text = build_text(args.length, args.letters_only)
    expected = " " + text
    typist = [args.typist, "--backend", "x11"]
    tools = [(f"glypher, {d} µs between key events", [typist + ["--delay-us", d]], expected)
             for d in args.delays_us.split(",")]
    if not args.without_xdotool:
        tools.append(("xdotool type, default delay (12 ms)", [["xdotool", "type", "--", expected], ["xdotool", "key", "Return"]], None))

    print(f"Text: {len(text)} characters, {len(set(text))} distinct; {args.runs} runs each.\n")
    print("| Receiver | Typist | Exact runs | Wrong characters per run | Characters/s (mean) |")
    print("|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as workdir:
        for kind in args.receivers.split(","):
            programs = {"qt": args.qt_receiver, "xlib": os.path.join(args.build, "injection-xlib-receiver")}
            receiver = Receiver(kind, programs, workdir, args.slow_receiver_us)
            receiver.warm_up(typist)
            try:
                for name, command, stdin_text in tools:
                    wrongs, speeds = [], []
                    for _ in range(args.runs):
                        received, elapsed = run_once(receiver, command, stdin_text)
                        if received is None:
                            wrongs.append(len(expected))
                            continue
                        wrongs.append(levenshtein(expected, received))
                        speeds.append(len(expected) / elapsed)
                    exact = sum(1 for w in wrongs if w == 0)
                    mean = sum(speeds) / len(speeds) if speeds else 0.0
                    label = {"qt": "Qt text field", "xlib": "Xlib window", "terminal": "xterm"}[kind]
                    if kind != "terminal" and args.slow_receiver_us:
                        per = "key event" if kind == "qt" else "key press"
                        label += f" ({args.slow_receiver_us} µs per {per})"
                    print(f"| {label} | {name} | {exact}/{args.runs} | {' '.join(map(str, wrongs))} | {mean:.0f} |")
                    sys.stdout.flush()
            finally:
                receiver.close()


if __name__ == "__main__":
    main()
