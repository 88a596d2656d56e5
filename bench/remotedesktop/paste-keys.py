#!/usr/bin/env python3
"""Inside a session of with-wayland-session.sh (KWin or mutter): which of
Shift+Insert, Ctrl+V and Ctrl+Shift+V pastes the clipboard, which the primary
selection, into real receiving programs. Per program and key: the receiver is
clicked, the clipboard and the primary selection are given two different
texts (through data-control on KWin, as X selections bridged by mutter's
XWayland on mutter: where the typist puts its runs), the key is
sent through the compositor, then Enter; the line that arrives tells which
text was pasted, byte for byte. Then both selections get the same text, as
the remote-desktop typist types a text with runs off the layout (both
selections set to each run, then Shift+Insert), which must arrive exactly.
Prints one Markdown table; programs that are not installed are said and left out."""
import argparse, os, shutil, subprocess, sys, tempfile, time, urllib.parse

parser = argparse.ArgumentParser()
parser.add_argument("--receiver", required=True, help="the Qt field, injection-receiver")
parser.add_argument("--page", required=True, help="tests/shell/platform/wayland/browser-field.html, the browser's field")
parser.add_argument("--driver", required=True, help="typist-driver (run with --backend remotedesktop)")
parser.add_argument("--offer", required=True, help="offer-selections")
parser.add_argument("--only", default="", help="comma-separated receiver names")
args = parser.parse_args()
tool = os.environ["GLYPHER_SESSION_TOOL"]
compositor = os.environ["GLYPHER_TEST_COMPOSITOR"]
work = tempfile.mkdtemp(prefix="paste-keys-")
env = dict(os.environ, LANG="C.UTF-8")
KEYS = ["shift+Insert", "ctrl+v", "ctrl+shift+v"]


def session(*arguments):
    return subprocess.run([tool, *arguments], capture_output=True, text=True, check=True, timeout=30).stdout


def windows():
    result = []
    for line in session("windows").splitlines():
        f = line.split("\t")
        if len(f) >= 11:
            result.append({"kind": f[0], "x": int(f[1]), "y": int(f[2]), "w": int(f[3]), "h": int(f[4]), "title": f[10]})
    return result


def focused_title():
    f = session("focused").split("\t")
    return f[10].strip() if len(f) >= 11 else ""


def wait_for(predicate, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return None


class Receiver:
    """A program with a field or a terminal; lines() is what it wrote."""

    def __init__(self, name, program, arguments, extra_env=None, output="file", restart=False):
        self.name, self.title = name, "receiver " + name
        self.path = os.path.join(work, name + ".txt")
        self.program, self.output, self.restart = program, output, restart
        self.arguments = [a.replace("%1", self.title).replace("%2", self.path) for a in arguments]
        self.env = dict(env, **(extra_env or {}))
        self.process = None
        self.kind = "?"
        self.title_lines = []  # the browser's: from its window title

    def start(self):
        out = open(self.path, "ab") if self.output == "stdout" else subprocess.DEVNULL
        self.process = subprocess.Popen([self.program, *self.arguments], env=self.env, stdout=out,
                                        stderr=subprocess.DEVNULL)
        return wait_for(self.window, 30) is not None

    def window(self):
        for w in windows():
            # The browser adds " line N ...", Konsole " — Konsole".
            if w["title"] == self.title or w["title"].startswith(self.title + " "):
                self.kind = w["kind"]  # native or xwayland, as the compositor lists it
                return w
        return None

    def lines(self):
        if self.output == "title":
            w = self.window()
            if w and w["title"].startswith(self.title + " line "):
                number, _, text = w["title"][len(self.title + " line "):].partition(" ")
                line = urllib.parse.unquote(text)
                if int(number) > len(self.title_lines):
                    self.title_lines.append(line)
            return self.title_lines
        try:
            with open(self.path, "rb") as f:
                return f.read().decode("utf-8", "replace").split("\n")[:-1]
        except FileNotFoundError:
            return []

    def ready(self):
        if self.restart and self.process.poll() is not None:
            return self.start()
        return self.process.poll() is None

    def focus(self):
        w = wait_for(self.window, 10)
        if not w:
            return False
        session("click", str(w["x"] + w["w"] // 2), str(w["y"] + w["h"] // 2))
        return wait_for(lambda: focused_title().startswith(self.title), 10) is not None

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()


offerer = None


def set_selections(clipboard, primary):
    """Two texts, where the typist puts its runs: through data-control on KWin
    (offer-selections), as X selections (xclip) bridged to Wayland clients by
    mutter's XWayland."""
    global offerer
    if compositor == "kwin":
        if offerer:
            offerer.kill()
            offerer.wait()
        offerer = subprocess.Popen([args.offer, clipboard, primary], env=env, stdout=subprocess.PIPE)
        if offerer.stdout.readline().strip() != b"ready":
            return False
    else:
        for which, text in (("clipboard", clipboard), ("primary", primary)):
            subprocess.run(["xclip", "-selection", which, "-i"], input=text.encode(), env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)

    def seen():
        wayland = subprocess.run(["wl-paste", "--no-newline"], capture_output=True, timeout=10, env=env).stdout
        if compositor == "kwin":  # (Debian's wl-paste reads no primary selection on KWin)
            return wayland.decode("utf-8", "replace") == clipboard
        primary_seen = subprocess.run(["wl-paste", "--primary", "--no-newline"], capture_output=True, timeout=10,
                                      env=env).stdout
        return wayland.decode("utf-8", "replace") == clipboard and primary_seen.decode("utf-8", "replace") == primary
    return wait_for(seen, 5) is not None


def typist_types(receiver, text):
    """The remote-desktop typist types TEXT, then Enter, into the focused
    receiver: its runs off the layout go on both selections, then Shift+Insert."""
    if not receiver.ready() or not receiver.focus():
        return "no window"
    before = len(receiver.lines())
    command = [args.driver, "--backend", "remotedesktop"] + (["--mutter"] if compositor == "mutter" else [])
    report = subprocess.run(command, input=text.encode(), capture_output=True, timeout=60, env=env).stdout.decode()
    if not new_line(receiver, before, 5):
        return "no line (typist: " + report.strip() + ")"
    line = receiver.lines()[before]
    if receiver.restart:
        receiver.process.wait(timeout=10)
    return "exact" if line == text else "other: " + repr(line)


def new_line(receiver, before, seconds):
    return wait_for(lambda: len(receiver.lines()) > before, seconds)


def trial(receiver, key, clipboard, primary):
    """What the key pasted: 'clipboard', 'primary', 'nothing' or the line itself."""
    if not receiver.ready() or not receiver.focus():
        return "no window"
    if not set_selections(clipboard, primary):
        return "selections not set"
    before = len(receiver.lines())
    session("key", key)
    time.sleep(0.5)
    # In a terminal, Ctrl+V is the line's "next is literal": a second Enter ends the line.
    for _ in range(2):
        if not receiver.ready() or not receiver.focus():
            return "no window"
        session("key", "Return")
        if new_line(receiver, before, 3):
            break
    lines = receiver.lines()
    if len(lines) <= before:
        return "no line"
    line = lines[before]
    if receiver.restart:
        receiver.process.wait(timeout=10)
    if line == clipboard:
        return "clipboard"
    if line == primary:
        return "primary"
    if line.strip("\r\x16") == "":
        return "nothing"
    return "other: " + repr(line)


foot_env = {"LD_PRELOAD": os.environ.get("GLYPHER_OUTPUT_SIZE_SHIM", "")} if compositor == "kwin" else {}
cat = ["sh", "-c", 'exec cat >> "$0"', "%2"]
chromium_flags = ["--no-first-run", "--no-default-browser-check", "--disable-gpu", "--password-store=basic",
                  "--disable-features=Translate,MediaRouter", "--no-sandbox"]
page = "file://" + os.path.abspath(args.page)
# Konsole names its window after the tab: "receiver NAME — Konsole".
konsole_flags = ["--separate", "--hide-menubar", "--hide-tabbar", "-p", "LocalTabTitleFormat=%1", "-p",
                 "RemoteTabTitleFormat=%1", "-e"]
candidates = [
    ("qt-wayland", args.receiver, ["-qwindowtitle", "%1", "%2"], {"QT_QPA_PLATFORM": "wayland"}, "file", False),
    ("qt-xwayland", args.receiver, ["-qwindowtitle", "%1", "%2"], {"QT_QPA_PLATFORM": "xcb"}, "file", False),
    ("gtk-wayland", "zenity", ["--entry", "--title", "%1", "--text", "%1"], {"GDK_BACKEND": "wayland"}, "stdout", True),
    ("gtk-xwayland", "zenity", ["--entry", "--title", "%1", "--text", "%1"], {"GDK_BACKEND": "x11"}, "stdout", True),
    ("foot", "foot", ["--title", "%1", "--window-size-chars=40x6", "--", *cat], foot_env, "file", False),
    ("xterm", "xterm", ["-title", "%1", "-geometry", "40x4", "-e", *cat], {}, "file", False),
    ("vte-wayland", "xfce4-terminal", ["--disable-server", "--title", "%1", "--geometry", "40x6", "-x", *cat],
     {"GDK_BACKEND": "wayland"}, "file", False),
    ("vte-xwayland", "xfce4-terminal", ["--disable-server", "--title", "%1", "--geometry", "40x6", "-x", *cat],
     {"GDK_BACKEND": "x11"}, "file", False),
    ("konsole-wayland", "konsole", [*konsole_flags, *cat], {"QT_QPA_PLATFORM": "wayland"}, "file", False),
    ("konsole-xwayland", "konsole", [*konsole_flags, *cat], {"QT_QPA_PLATFORM": "xcb"}, "file", False),
    ("chromium-wayland", "chromium", [*chromium_flags, "--ozone-platform=wayland",
                                      "--user-data-dir=" + os.path.join(work, "chromium-wayland"),
                                      "--app=" + page + "#chromium-wayland"], {}, "title", False),
    ("chromium-xwayland", "chromium", [*chromium_flags, "--ozone-platform=x11",
                                       "--user-data-dir=" + os.path.join(work, "chromium-xwayland"),
                                       "--app=" + page + "#chromium-xwayland"], {}, "title", False),
]
only = set(filter(None, args.only.split(",")))
rows = []
for name, program, arguments, extra, output, restart in candidates:
    if only and name not in only:
        continue
    if not shutil.which(program) and not os.path.exists(program):
        rows.append(f"| {name} | {program} is not installed: left out | | | |")
        continue
    receiver = Receiver(name, program, arguments, extra, output, restart)
    if not receiver.start():
        rows.append(f"| {name} | no window in 30 s | | | |")
        receiver.stop()
        continue
    cells = []
    for index, key in enumerate(KEYS):
        cells.append(trial(receiver, key, f"C{index}-€Æ✓😀 clip", f"P{index}-ßØ∰ñ prim"))
    cells.append(typist_types(receiver, " ab€Ø✓😀∰ cd ><((((°> Ñoël"))
    rows.append(f"| {name} ({receiver.kind}) | " + " | ".join(cells) + " |")
    print(rows[-1], file=sys.stderr, flush=True)
    receiver.stop()

if offerer:
    offerer.kill()
print(f"| receiver ({compositor}) | " + " | ".join(KEYS) + " | the typist (both selections, Shift+Insert) |")
print("|---|---|---|---|---|")
for row in rows:
    print(row)
