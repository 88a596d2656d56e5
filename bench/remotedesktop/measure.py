#!/usr/bin/env python3
"""Inside a session of with-wayland-session.sh: types a 500-character mixed
text and a 60-character wave result into a native Wayland Qt field, with the
remote-desktop typist and with plain keysym typing, RUNS times each; counts
the wrong characters of each run (characters missing, extra or changed) and
the characters per second, and prints a Markdown table."""
import argparse, difflib, os, statistics, subprocess, sys, tempfile, time

parser = argparse.ArgumentParser()
parser.add_argument("--driver", required=True)
parser.add_argument("--receiver", required=True)
parser.add_argument("--runs", type=int, default=5)
args = parser.parse_args()
compositor = os.environ["GLYPHER_TEST_COMPOSITOR"]
tool = os.environ["GLYPHER_SESSION_TOOL"]

# 500 characters as chats see them: words, accents, Latin-1 ornaments, a euro sign.
pieces = ["Salut à tous ", "><((((°> ", "Ça va? ", "Ñoël ", "€uro ", "¥én ", "ÆØÅ æøå ß ", "<°))))>< ",
          "(¯`·._.·[ ", "]·._.·´¯) ", "#07 ", ":-) ", "Tr@n$£4t€ ", "déjà vu ", "~~ ", "{ok} "]
mixed = ""
i = 0
while len(mixed) < 500:
    mixed += pieces[i % len(pieces)]
    i += 1
mixed = mixed[:500]
wave = ("><((((°> " + "Salut à tous, ça va bien ce soir les amis ?" + " <°))))><")[:60]
assert len(wave) == 60 and len(mixed) == 500

out = tempfile.mktemp(prefix="receiver-", suffix=".txt")
env = dict(os.environ, QT_QPA_PLATFORM="wayland", LANG="C.UTF-8")
receiver = subprocess.Popen([args.receiver, out], env=env, stdout=subprocess.DEVNULL)
for _ in range(200):
    if "injection-receiver" in subprocess.run([tool, "focused"], capture_output=True, text=True).stdout:
        break
    time.sleep(0.05)

def lines():
    try:
        with open(out, encoding="utf-8", errors="replace") as f:
            return f.read().split("\n")[:-1]
    except FileNotFoundError:
        return []

def wrong(expected, got):
    matcher = difflib.SequenceMatcher(None, expected, got, autojunk=False)
    same = sum(block.size for block in matcher.get_matching_blocks())
    return max(len(expected), len(got)) - same

def run(text, extra):
    """One process, RUNS texts: the first opens the session. Returns (seconds, wrong) per run."""
    before = len(lines())
    mutter = ["--mutter"] if compositor == "mutter" else []
    done = subprocess.run([args.driver, "--backend", "remotedesktop", "--repeat", str(args.runs)] + mutter + extra, input=" " + text,
                          capture_output=True, text=True, timeout=600)
    reports = [line.split() for line in done.stdout.splitlines() if len(line.split()) == 5]
    deadline = time.time() + 10
    while len(lines()) < before + len(reports) and time.time() < deadline:
        time.sleep(0.02)
    got = lines()[before:]
    results = []
    for index, report in enumerate(reports):
        arrived = got[index] if index < len(got) else ""
        results.append((float(report[4]), wrong(" " + text, arrived), report[0], int(report[1])))
    return results

print(f"{args.runs} runs per row, each one process typing the text {args.runs} times (the first run opens the "
      "remote-desktop session); seconds from TypeText to the typist's idle report (Enter sent, clipboard put back).")
print()
print("| text | typist | service | exact runs | wrong characters per run | median s (first run) | characters/s (median) |")
print("|---|---|---|---|---|---|---|")
for label, text in (("500 mixed", mixed), ("60 wave", wave)):
    for name, extra in (("layout keys + paste", []), ("plain keysyms", ["--keysyms"])):
        results = run(text, extra)
        if not results:
            print(f"| {label} | {name} | - | 0/{args.runs} | (no report) | - | - |")
            continue
        seconds = [r[0] for r in results]
        later = seconds[1:] or seconds
        exact = sum(1 for r in results if r[1] == 0 and r[3] == 0)
        median = statistics.median(later)
        print(f"| {label} | {name} | {results[0][2]} | {exact}/{len(results)} | {', '.join(str(r[1]) for r in results)} | "
              f"{median:.3f} ({seconds[0]:.3f}) | {(len(text) + 1) / median:.0f} |")
receiver.kill()
