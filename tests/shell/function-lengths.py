#!/usr/bin/env python3
"""No function in the shell's sources is longer than the limit, as Universal
Ctags measures it (from the line of its name to its end line; lambdas count
as functions of their own):
  function-lengths.py CTAGS SOURCE_DIR MAX_LINES [EXCEPT_GLOB...]
Files matching an EXCEPT_GLOB (relative to SOURCE_DIR) are not measured.
Prints every function over the limit, and fails if there is one."""
import fnmatch
import json
import os
import subprocess
import sys


def main():
    ctags, source, limit, *exceptions = sys.argv[1:]
    out = subprocess.run([ctags, "-R", "--fields=+ne", "--output-format=json", "--kinds-C++=f", "-f", "-", "."],
                         cwd=source, check=True, capture_output=True, text=True).stdout
    measured = 0
    too_long = []
    for line in out.splitlines():
        tag = json.loads(line)
        if "end" not in tag:
            continue
        path = os.path.normpath(tag["path"])
        if any(fnmatch.fnmatch(path, pattern) for pattern in exceptions):
            continue
        measured += 1
        length = tag["end"] - tag["line"] + 1
        if length > int(limit):
            too_long.append((length, path, tag["line"], tag.get("scope", ""), tag["name"]))
    for length, path, line, scope, name in sorted(too_long, reverse=True):
        print(f"{path}:{line}: {scope + '::' if scope else ''}{name}: {length} lines (at most {limit})")
    print(f"{measured} functions measured, {len(too_long)} too long")
    # Nothing measured means the tool read nothing: that is no pass.
    return 1 if too_long or measured == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
