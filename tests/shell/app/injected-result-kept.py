#!/usr/bin/env python3
"""Inside a session of with-wayland-session.sh (KWin with --portal): the real
glypher injects a wave result, whose ornaments are off the layout and so are
pasted, into a native Wayland Qt field; the tool is then closed. The result
must still be on the clipboard 2 s after the process has gone, although the
typist, not the window, held the clipboard last (it put the result back
after its paste). Every click goes through the compositor's pointer."""
import os, subprocess, sys, tempfile, time

GLYPHER, RECEIVER = sys.argv[1:3]
TOOL = os.environ["GLYPHER_SESSION_TOOL"]
TWIPS = 15  # twips per pixel at 96 dpi
TITLE = "Gl¥Ph€R"


def fail(why):
    print("FAIL", why, flush=True)
    sys.exit(1)


def run(*arguments):
    try:
        return subprocess.run([TOOL, *arguments], capture_output=True, text=True, check=True, timeout=30).stdout
    except subprocess.TimeoutExpired:
        fail(f"session-tool {' '.join(arguments)} gave no answer in 30 s")


def windows():
    rows = []
    for line in run("windows").splitlines():
        f = line.split("\t")
        if len(f) >= 11:
            rows.append({"x": int(f[1]), "y": int(f[2]), "w": int(f[3]), "h": int(f[4]), "title": f[10]})
    return rows


def wait_for(predicate, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def window(title):
    return wait_for(lambda: next((w for w in windows() if w["title"] == title), None), 30)


def focused_title():
    f = run("focused").split("\t")
    return f[10].strip() if len(f) >= 11 else ""


def click_control(w, left, top, width, height):
    run("click", str(w["x"] + (left + width // 2) // TWIPS), str(w["y"] + (top + height // 2) // TWIPS))


def clipboard():
    try:
        return subprocess.run(["wl-paste", "--no-newline"], capture_output=True, text=True, timeout=10).stdout
    except subprocess.TimeoutExpired:
        return None  # nobody served the clipboard


out = tempfile.mktemp(prefix="chat-", suffix=".txt")
env = dict(os.environ, LANG="C.UTF-8")
chat = subprocess.Popen([RECEIVER, "-qwindowtitle", "chat", out], env=dict(env, QT_QPA_PLATFORM="wayland"),
                        stdout=subprocess.DEVNULL)
chat_window = window("chat") or fail("no chat window")
glypher = subprocess.Popen([GLYPHER], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
tool_window = window(TITLE) or fail("no main window")


def lines():
    try:
        with open(out, encoding="utf-8") as f:
            return f.read().split("\n")[:-1]
    except FileNotFoundError:
        return []


click_control(tool_window, 120, 240, 4455, 285)  # the message box
run("key", *["space" if c == " " else c for c in "Salut a tous"])
result = ""
# Until the drawn wave has characters off the layout (some waves are plain
# ASCII; the same wave drawn again leaves the clipboard as it was).
for attempt in range(20):
    click_control(tool_window, 120, 1320, 2415, 255)  # "Ajouter vagues"
    wait_for(lambda: clipboard() != result, 1)
    result = clipboard() or ""
    if any(ord(c) > 127 for c in result):
        break
if not any(ord(c) > 127 for c in result):
    fail(f"no result off the layout: {result!r}")
run("click", str(chat_window["x"] + 20), str(chat_window["y"] + chat_window["h"] // 2))
wait_for(lambda: focused_title() == "chat", 10) or fail("the chat never had the focus")
run("click", str(tool_window["x"] + 60), str(tool_window["y"] - 12))  # back to the tool by its title bar
wait_for(lambda: focused_title() == TITLE, 10) or fail("the tool never had the focus back")
before = len(lines())
click_control(tool_window, 3960, 960, 1095, 255)  # "Injecter"
wait_for(lambda: len(lines()) > before, 10, 0.005) or fail("nothing arrived in the chat")
got = lines()[before]
if got != " " + result:
    fail(f"the chat got {got!r} for {result!r}")
print("ok   injected exactly:", result, flush=True)
# The typist put the result back on the clipboard after its paste.
wait_for(lambda: clipboard() == result, 5) or fail(f"the clipboard holds {clipboard()!r} after the injection")
run("close", TITLE)
try:
    status = glypher.wait(5)
except subprocess.TimeoutExpired:
    fail("the process still runs 5 s after the close")
if status != 0:
    fail(f"glypher ended with status {status}: {glypher.stderr.read()}")
time.sleep(2)
kept = clipboard()
if kept != result:
    fail(f"2 s after the close the clipboard holds {kept!r}, not the result {result!r}")
print("ok   the result is still on the clipboard 2 s after the close", flush=True)
chat.kill()
