#!/usr/bin/env python3
"""Characters per second delivered exactly on sway by glypher's Wayland
typist and by wtype (the usual wlroots typer, as a yardstick), into a Qt field
on Wayland, foot, xterm and a Qt field on XWayland (its keys typed with three
keymaps one after the other), a GTK 3 field and Chromium's (both native
Wayland); then the real window's click on Injecter to Enter arriving. Runs inside a sway desktop of its own (run.sh).
    measure.py GLYPHER RECEIVER USER_KEYBOARD TYPIST_DRIVER RUNS [emoji]
With `emoji`, only the table of the text with characters beyond U+FFFF."""
import importlib.util
import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


driver, runs = sys.argv[4], int(sys.argv[5])
emoji_only = sys.argv[6:] == ["emoji"]
sys.argv = sys.argv[:4]
# The same 500-character text as the X11 figures; the receivers and the real
# window driven as in the end-to-end test.
x11_bench = load("x11_bench", os.path.join(root, "bench/injection/measure.py"))
desktop = load("desktop", os.path.join(root, "tests/shell/platform/wayland/sway-end-to-end.py"))


def end_lost_line(receiver, keyboard, before):
    """An Enter that never came: the user's own Enter ends what the field
    holds, so the next run starts on an empty field."""
    keyboard.keys("28")
    desktop.wait_for(lambda: len(receiver.lines()) > before, 5)


def timed_line(receiver, keyboard, commands, timeout=10):
    before = len(receiver.lines())
    start = time.monotonic()
    for command, stdin in commands:
        subprocess.run(command, input=stdin, stdout=subprocess.DEVNULL, check=True)
    arrived = desktop.wait_for(lambda: len(receiver.lines()) > before, timeout, 0.002)
    elapsed = time.monotonic() - start
    # A virtual keyboard that goes (the typist's process ended) leaves sway's
    # seat with no keymap for new clients until a keyboard types: the user
    # touches Shift.
    keyboard.keys("42")
    if not arrived:
        end_lost_line(receiver, keyboard, before)
        return None, 0.0
    return receiver.lines()[before].decode("utf-8", "replace"), elapsed


def runs_row(receiver, keyboard, commands, expected):
    """The runs of one typist into one receiver: exact runs, wrong characters
    per run, median characters a second."""
    wrongs, speeds = [], []
    for _ in range(runs):
        receiver.focus()
        received, elapsed = timed_line(receiver, keyboard, commands)
        if received is None:
            wrongs.append(len(expected))
            continue
        wrongs.append(x11_bench.levenshtein(expected, received))
        speeds.append(len(expected) / elapsed)
    exact = sum(1 for w in wrongs if w == 0)
    median = statistics.median(speeds) if speeds else 0.0
    return f"{exact}/{runs} | {' '.join(map(str, wrongs))} | {median:.0f}"


def throughput(receivers, keyboard):
    text = x11_bench.build_text()
    expected = " " + text
    typists = [
        ("glypher (typist-driver --backend wayland)", [([driver, "--backend", "wayland"], expected.encode())]),
        ("glypher, unpaced (`--pace 0`)", [([driver, "--backend", "wayland", "--pace", "0"], expected.encode())]),
        ("wtype 0.4", [(["wtype", "--", expected], None), (["wtype", "-k", "Return"], None)]),
    ]
    print(f"Text: {len(text)} characters ({len(set(text))} distinct) after a space; {runs} runs each; "
          "time from the typist's start to the line arriving.\n")
    print("| Receiver | Typist | Exact runs | Wrong characters per run | Characters/s (median) |")
    print("|---|---|---|---|---|")
    for receiver in receivers:
        for name, commands in typists:
            print(f"| {receiver.name} | {name} | {runs_row(receiver, keyboard, commands, expected)} |", flush=True)


def emoji_text():
    """The same 500 characters, one in fifty an emoji beyond U+FFFF (which
    Chromium cuts to 16 bits when typed as a key)."""
    emoji = "😀🎉👍🙂🚀💬🔥😉🌟🍀"
    text = list(x11_bench.build_text())
    for i in range(25, len(text), 50):
        text[i] = emoji[(i // 50) % len(emoji)]
    return "".join(text)


def throughput_emoji(receivers, keyboard):
    text = emoji_text()
    expected = " " + text
    print(f"\nText with emoji: {len(text)} characters, {sum(1 for c in text if ord(c) > 0xffff)} beyond U+FFFF, "
          f"after a space; {runs} runs each; glypher (typist-driver --backend wayland).\n")
    print("| Receiver | Exact runs | Wrong characters per run | Characters/s (median) |")
    print("|---|---|---|---|")
    commands = [([driver, "--backend", "wayland"], expected.encode())]
    for receiver in receivers:
        print(f"| {receiver.name} | {runs_row(receiver, keyboard, commands, expected)} |", flush=True)


def click_to_enter(receivers, keyboard):
    tool = desktop.Glypher()
    tool.set_message("Salut à tous, ça va ?")
    print(f"\nClick on Injecter (the press) to Enter arriving, wave results, real window; {2 * runs} runs each.\n")
    print("| Receiver | Result lengths | Exact runs | Median ms | Worst ms |")
    print("|---|---|---|---|---|")
    for receiver in receivers:
        times, lengths, exact = [], [], 0
        for _ in range(2 * runs):
            receiver.focus()
            result = tool.decorate("Ajouter vagues")
            before = len(receiver.lines())
            start = [0.0]
            tool.click("Injecter", lambda: start.__setitem__(0, time.monotonic()))
            if desktop.wait_for(lambda: len(receiver.lines()) > before, 10, 0.001):
                times.append((time.monotonic() - start[0]) * 1000)
                exact += receiver.lines()[before] == (" " + result).encode()
            else:
                end_lost_line(receiver, keyboard, before)
            lengths.append(len(result) + 1)
        print(f"| {receiver.name} | {min(lengths)}-{max(lengths)} | {exact}/{2 * runs} | "
              f"{statistics.median(times) if times else 0:.0f} | {max(times, default=0):.0f} |", flush=True)
    tool.close()


def main():
    keyboard = desktop.UserKeyboard()  # held: a keyboard that goes leaves the seat without a keymap
    # GTK 3 and Chromium: clients that read key bindings, or act on key codes, beyond the keysym.
    receivers = [desktop.Receiver(name) for name in ("qt-wayland", "foot", "xterm", "qt-xwayland", "gtk3", "chromium")]
    if not emoji_only:
        throughput(receivers, keyboard)
    throughput_emoji(receivers, keyboard)
    if not emoji_only:
        click_to_enter(receivers, keyboard)
    for receiver in receivers:
        receiver.process.kill()
    keyboard.process.stdin.close()


if __name__ == "__main__":
    main()
