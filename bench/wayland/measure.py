#!/usr/bin/env python3
"""The real glypher as a user meets it, timed from outside, on the desktop this
runs in: a Wayland test desktop of tests/sessions/with-wayland-session.sh, or
(--x11) the Xvfb + openbox one of with-x11-session.sh.

    measure.py [--x11] GLYPHER MODE RUNS

MODE: auto (the platform glypher picks), native or xwayland (forced through
QT_QPA_PLATFORM). Each run starts glypher, waits for its main window, clicks
"Ajouter vagues" and times until a native client (wl-paste; xclip on X11) reads
the new result, then closes the window as its close button would and times
until the process is gone. Peak memory is the process's own (wait4's
ru_maxrss). Prints one JSON object per run, then one for the tools alone.
"""
import json
import os
import subprocess
import sys
import time

X11 = sys.argv[1] == "--x11"
args = sys.argv[2:] if X11 else sys.argv[1:]
glypher, mode, runs = args[0], args[1], int(args[2])
tool = os.environ.get("GLYPHER_SESSION_TOOL", "")
TITLE = "Gl\u00a5Ph\u20acR"


def now():
    return time.monotonic()


def run(*command, timeout=10):
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout).stdout


def window(title_start):
    """(x, y) of the client area of the first toplevel whose title starts so, or None."""
    if X11:
        ids = run("xdotool", "search", "--onlyvisible", "--name", "^" + title_start).split()
        for wid in ids:
            info = run("xwininfo", "-id", wid)
            if "IsViewable" in info:
                x = int(info.split("Absolute upper-left X:")[1].split()[0])
                y = int(info.split("Absolute upper-left Y:")[1].split()[0])
                return x, y, wid
        return None
    for line in run(tool, "windows").splitlines():
        fields = line.split("\t")
        if len(fields) >= 11 and fields[10].startswith(title_start):
            return int(fields[1]), int(fields[2]), None
    return None


def click(x, y):
    if X11:
        run("xdotool", "mousemove", str(x), str(y), "click", "1")
    else:
        run(tool, "click", str(x), str(y))


def paste():
    try:
        if X11:
            return run("xclip", "-o", "-selection", "clipboard", "-target", "UTF8_STRING", timeout=5)
        return run("wl-paste", "-n", timeout=5)
    except subprocess.TimeoutExpired:
        return None


def close(wid):
    if X11:
        run("wmctrl", "-i", "-c", wid)
    else:
        run(tool, "close", TITLE)


def poll(what, seconds, step=0.002):
    deadline = now() + seconds
    while now() < deadline:
        got = what()
        if got:
            return got
        time.sleep(step)
    return None


env = dict(os.environ)
if mode == "native":
    env["QT_QPA_PLATFORM"] = "wayland"
elif mode == "xwayland":
    env["QT_QPA_PLATFORM"] = "xcb"
elif not X11:
    env.pop("QT_QPA_PLATFORM", None)

for _ in range(runs):
    time.sleep(0.3)
    figures = {}
    started = now()
    process = subprocess.Popen([glypher], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if poll(lambda: window("Form2"), 10, 0.005):
        figures["start_to_splash_listed_ms"] = (now() - started) * 1000
    main = poll(lambda: window(TITLE), 10, 0.01)
    if main is None:
        process.kill()
        process.wait()
        print(json.dumps({"error": "no main window"}))
        continue
    time.sleep(0.3)
    main = window(TITLE)
    x, y, wid = main
    if X11:
        # openbox puts the title bar outside the client area xwininfo reports.
        pass
    clicks = []
    before = paste()
    for _ in range(5):
        click(x + 88, y + 96)
        clicked = now()
        got = poll(lambda: (lambda text: text if text and text != before and " " in text else None)(paste()), 5, 0)
        if got:
            clicks.append((now() - clicked) * 1000)
            before = got
    figures["click_to_readable_ms"] = sorted(clicks)[len(clicks) // 2] if clicks else None
    asked = now()
    close(wid)
    gone = None
    deadline = asked + 10
    while now() < deadline:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            gone = now()
            figures["peak_rss_mib"] = usage.ru_maxrss / 1024
            break
        time.sleep(0.002)
    if gone is None:
        process.kill()
        _, _, usage = os.wait4(process.pid, 0)
        figures["peak_rss_mib"] = usage.ru_maxrss / 1024
    else:
        figures["close_to_gone_ms"] = (gone - asked) * 1000
    time.sleep(0.5)
    figures["kept_after_close"] = 1 if paste() == before else 0
    print(json.dumps(figures), flush=True)

# The tools alone: what a read of an unchanged clipboard and a close request
# that finds no window cost, already inside the figures above.
reads = []
for _ in range(10):
    t = now()
    paste()
    reads.append((now() - t) * 1000)
tools = {"tool_read_ms": sorted(reads)[len(reads) // 2]}
if not X11:
    t = now()
    subprocess.run([tool, "close", "no such window"], capture_output=True)
    tools["tool_close_ms"] = (now() - t) * 1000
print(json.dumps({"tools": tools}), flush=True)
