#!/usr/bin/env python3
"""Inside a session of with-wayland-session.sh (--portal on KWin): the real
glypher window injects wave results into a native Wayland Qt field, with
every click through the compositor's pointer. The user types a message,
clicks "Ajouter vagues", clicks the chat field, then "Injecter"; measured:
from the Injecter click (the pointer's press) to the line arriving, Enter
included. The line must be " " + the clipboard's text. Prints one Markdown row
per run and exits non-zero when a line is wrong."""
import argparse, os, statistics, subprocess, sys, tempfile, time

parser = argparse.ArgumentParser()
parser.add_argument("--glypher", required=True)
parser.add_argument("--receiver", required=True)
parser.add_argument("--runs", type=int, default=5)
parser.add_argument("--screenshot", default="")
args = parser.parse_args()
tool = os.environ["GLYPHER_SESSION_TOOL"]
TWIPS = 15  # twips per pixel at 96 dpi

def run(*arguments):
    return subprocess.run([tool, *arguments], capture_output=True, text=True, check=True).stdout

def windows():
    result = []
    for line in run("windows").splitlines():
        f = line.split("\t")
        if len(f) >= 11:
            result.append({"x": int(f[1]), "y": int(f[2]), "w": int(f[3]), "h": int(f[4]), "title": f[10], "app": f[9]})
    return result

def find(predicate, wait=20):
    deadline = time.time() + wait
    while time.time() < deadline:
        for w in windows():
            if predicate(w):
                return w
        time.sleep(0.1)
    sys.exit("window not found")

def focused_title():
    f = run("focused").split("\t")
    return f[10].strip() if len(f) >= 11 else ""

def wait_focus(title, wait=10):
    deadline = time.time() + wait
    while focused_title() != title:
        if time.time() > deadline:
            sys.exit(f"{title} did not get the focus; windows: {windows()}, focused: {focused_title()!r}")
        time.sleep(0.05)

def click_control(window, left, top, width, height):
    run("click", str(window["x"] + (left + width // 2) // TWIPS), str(window["y"] + (top + height // 2) // TWIPS))

out = tempfile.mktemp(prefix="chat-", suffix=".txt")
env = dict(os.environ, LANG="C.UTF-8")
chat = subprocess.Popen([args.receiver, "-qwindowtitle", "chat", out], env=dict(env, QT_QPA_PLATFORM="wayland"),
                        stdout=subprocess.DEVNULL)
chat_window = find(lambda w: w["title"] == "chat")
glypher = subprocess.Popen([args.glypher], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
tool_window = find(lambda w: w["title"] == "Gl¥Ph€R", wait=30)

def lines():
    try:
        with open(out, encoding="utf-8") as f:
            return f.read().split("\n")[:-1]
    except FileNotFoundError:
        return []

def clipboard():
    return subprocess.run(["wl-paste", "--no-newline"], capture_output=True, text=True, timeout=10).stdout

# The message: typed by the user into the message box (Text1).
click_control(tool_window, 120, 240, 4455, 285)
message = "Salut a tous ca va bien ce soir"
run("key", *["space" if c == " " else c for c in message])
times, wrong = [], 0
print("| run | result (characters) | click to Enter arrived (ms) | exact |")
print("|---|---|---|---|")
for index in range(args.runs):
    tool_window = find(lambda w: w["title"] == "Gl¥Ph€R")
    if focused_title() != tool_window["title"]:
        click_control(tool_window, 120, 0, 1, 100)
    click_control(tool_window, 120, 1320, 2415, 255)  # "Ajouter vagues"
    time.sleep(0.3)
    result = clipboard()
    # The chat has the focus, then the user clicks Injecter.
    run("click", str(chat_window["x"] + 20), str(chat_window["y"] + chat_window["h"] // 2))
    wait_focus("chat")
    # The user comes back to the tool (a click on its title bar raises it), then clicks Injecter.
    run("click", str(tool_window["x"] + 60), str(tool_window["y"] - 12))
    wait_focus(tool_window["title"])
    before = len(lines())
    x = tool_window["x"] + (3960 + 1095 // 2) // TWIPS
    y = tool_window["y"] + (960 + 255 // 2) // TWIPS
    run("move", str(x), str(y))
    start = time.monotonic()
    run("click", str(x), str(y))
    deadline = start + 10
    while len(lines()) <= before and time.monotonic() < deadline:
        time.sleep(0.001)
    elapsed = (time.monotonic() - start) * 1000
    got = lines()[before] if len(lines()) > before else None
    exact = got == " " + result
    wrong += 0 if exact else 1
    times.append(elapsed)
    print(f"| {index + 1} | {len(result)} | {elapsed:.0f} | {'yes' if exact else 'NO: ' + repr(got) + ' for ' + repr(result)} |")
    if args.screenshot and index == 0:
        run("screenshot", args.screenshot)
    if not exact:
        print(f"windows: {windows()}, focused: {focused_title()}", file=sys.stderr)
        if args.screenshot:
            run("screenshot", args.screenshot.replace(".png", f"-failed-{index + 1}.png"))
        glypher.kill()
        print(glypher.communicate()[1], file=sys.stderr)
        break
    # The tool stays minimised (no taskbar here to restore it from): the next run starts it again.
    if index + 1 < args.runs:
        glypher.kill()
        glypher.wait()
        glypher = subprocess.Popen([args.glypher], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        tool_window = find(lambda w: w["title"] == "Gl¥Ph€R", wait=30)
        click_control(tool_window, 120, 240, 4455, 285)
        run("key", *["space" if c == " " else c for c in message])
print()
print(f"median {statistics.median(times):.0f} ms, {args.runs - wrong}/{args.runs} exact")
glypher.kill()
chat.kill()
sys.exit(1 if wrong else 0)
