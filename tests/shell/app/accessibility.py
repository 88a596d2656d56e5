#!/usr/bin/env python3
"""What a screen reader finds in the real tool: the main window read through
AT-SPI, the accessibility bus that Orca reads. Every control the keyboard
reaches has a French name, and the ones whose caption does not say what they
do have a description.
    accessibility.py GLYPHER_BINARY   (run on an X11 desktop, inside a D-Bus session)
"""
import os
import subprocess
import sys
import time

import pyatspi

# Role, accessible name, and whether a description must say more.
EXPECTED = [
    ("text", "Message", True),
    ("text", "Résultat", True),
    ("push button", "Ajouter smileys", True),
    ("push button", "Réutiliser le résultat", True),
    ("push button", "Ajouter vagues", True),
    ("push button", "Ajouter dessins", True),
    ("push button", "Casse au hasard", True),
    ("push button", "Lettres en symboles", True),
    ("text", "Ornement de gauche", True),
    ("text", "Ornement de droite", True),
    ("check box", "Sous CWC", True),
    ("push button", "Injecter", True),
    ("label", "Site des auteurs", True),
]


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find_main_window(deadline):
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "glypher":
                continue
            for window in app:
                # The main window, once the splash has opened it.
                if window is not None and window.childCount >= 10:
                    return window
        time.sleep(0.2)
    return None


def main():
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    tool = subprocess.Popen([sys.argv[1]], env=env)
    failures = []
    try:
        window = find_main_window(time.monotonic() + 30)
        if window is None:
            print("no main window of glypher on the accessibility bus")
            return 1
        found = [(node.getRoleName(), node.name, node.description, node.getState()) for node in descendants(window)]
        for role, name, needs_description in EXPECTED:
            matches = [f for f in found if f[0] == role and f[1] == name]
            if not matches:
                failures.append(f"no {role} named {name!r}")
            elif needs_description and not matches[0][2].strip():
                failures.append(f"{role} {name!r} has no description")
        # Whatever the keyboard can reach is named.
        for role, name, _, state in found:
            if state.contains(pyatspi.STATE_FOCUSABLE) and state.contains(pyatspi.STATE_SHOWING) and not name.strip():
                failures.append(f"a focusable {role} has no name")
        for role, name, description, _ in found:
            print(f"{role:12} | {name} | {description}")
    finally:
        tool.kill()
        tool.wait()
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(EXPECTED) - len([f for f in failures if not f.startswith('a focusable')])} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
