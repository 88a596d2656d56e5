#!/usr/bin/env python3
"""What a screen reader finds in the real tool, read through AT-SPI, the
accessibility bus that Orca reads: the splash, named with a description of
its picture; then the main window, where every control the keyboard reaches
has a name in the user's language (French for French and C locales, English
for an English one), the ones whose caption does not say what they do have a
description, and the makers' label is a link with an action, reached by Tab.
    accessibility.py GLYPHER_BINARY   (run on an X11 desktop, inside a D-Bus session)
"""
import os
import subprocess
import sys
import time

import pyatspi

# Role, accessible name in French and in English, and whether a description must say more.
EXPECTED = [
    ("text", "Message", "Message", True),
    ("text", "Résultat", "Result", True),
    ("push button", "Ajouter smileys", "Add smileys", True),
    ("push button", "Réutiliser le résultat", "Reuse the result", True),
    ("push button", "Ajouter vagues", "Add waves", True),
    ("push button", "Ajouter dessins", "Add drawings", True),
    ("push button", "Casse au hasard", "Random case", True),
    ("push button", "Lettres en symboles", "Letters as symbols", True),
    ("text", "Ornement de gauche", "Left ornament", True),
    ("text", "Ornement de droite", "Right ornament", True),
    ("check box", "Sous CWC", "For CWC", True),
    ("push button", "Injecter", "Inject", True),
    ("link", "Site des auteurs", "The makers' site", True),
]
SPLASH = {"fr": "Gl¥Ph€R démarre", "en": "Gl¥Ph€R is starting"}
# The locale each language is asked for with: LANGUAGE and LC_* unset.
LOCALES = {"fr": "fr_FR.UTF-8", "en": "en_US.UTF-8"}


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def glypher_windows():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "glypher":
            yield from (window for window in app if window is not None)


def find_main_window(deadline):
    while time.monotonic() < deadline:
        for window in glypher_windows():
            # The main window, once the splash has opened it.
            if window.childCount >= 10:
                return window
        time.sleep(0.2)
    return None


def find_splash(deadline):
    """The splash, read while it is on screen (1.5 s)."""
    while time.monotonic() < deadline:
        for window in glypher_windows():
            if window.childCount == 0:
                return window.name, window.description
        time.sleep(0.02)
    return None


def check_language(binary, language):
    env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES")}
    env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG=LOCALES[language])
    tool = subprocess.Popen([binary], env=env)
    failures = []
    column = 1 if language == "fr" else 2
    try:
        splash = find_splash(time.monotonic() + 10)
        if splash is None:
            failures.append("the splash was not seen on the accessibility bus")
        else:
            name, description = splash
            if name != SPLASH[language]:
                failures.append(f"the splash is named {name!r}, not {SPLASH[language]!r}")
            if len(description.strip()) < 40 or "Gl¥Ph€R" not in description:
                failures.append(f"the splash's picture is not described: {description!r}")
            print(f"splash       | {name} | {description}")
        window = find_main_window(time.monotonic() + 30)
        if window is None:
            return [f"{language}: no main window of glypher on the accessibility bus"]
        nodes = list(descendants(window))
        found = [(node.getRoleName(), node.name, node.description, node.getState()) for node in nodes]
        for row in EXPECTED:
            role, name, needs_description = row[0], row[column], row[3]
            matches = [f for f in found if f[0] == role and f[1] == name]
            if not matches:
                failures.append(f"no {role} named {name!r}")
            elif needs_description and not matches[0][2].strip():
                failures.append(f"{role} {name!r} has no description")
        # Whatever the keyboard can reach is named.
        for role, name, _, state in found:
            if state.contains(pyatspi.STATE_FOCUSABLE) and state.contains(pyatspi.STATE_SHOWING) and not name.strip():
                failures.append(f"a focusable {role} has no name")
        # The makers' link: the keyboard reaches it, and it can be pressed.
        links = [node for node in nodes if node.getRoleName() == "link"]
        if links:
            link = links[0]
            if not link.getState().contains(pyatspi.STATE_FOCUSABLE):
                failures.append("the makers' link cannot take the keyboard focus")
            action = link.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            if "Press" not in names and "press" not in names:
                failures.append(f"the makers' link has no press action: {names}")
        # The hidden ornament boxes keep their tab stops.
        for name in (EXPECTED[8][column], EXPECTED[9][column]):
            boxes = [f for f in found if f[0] == "text" and f[1] == name]
            if boxes and not boxes[0][3].contains(pyatspi.STATE_FOCUSABLE):
                failures.append(f"{name!r} lost its tab stop")
        for role, name, description, _ in found:
            print(f"{role:12} | {name} | {description}")
    finally:
        tool.kill()
        tool.wait()
    return [f"{language}: {failure}" for failure in failures]


def main():
    failures = []
    for language in ("fr", "en"):
        failures += check_language(sys.argv[1], language)
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
