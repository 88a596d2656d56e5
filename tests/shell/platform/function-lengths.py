#!/usr/bin/env python3
"""Fails when a function below the given folders is longer than the limit.

Lengths are Universal Ctags' (Debian's universal-ctags): from a function's
first line to its end line, both counted.
    function-lengths.py [--limit N] DIR...
"""
import argparse
import json
import shutil
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=80)
    parser.add_argument("dirs", nargs="+")
    args = parser.parse_args()
    ctags = shutil.which("ctags")
    if ctags is None:
        sys.exit("function-lengths: no ctags (Debian: universal-ctags, scripts/deps.sh test)")
    out = subprocess.run([ctags, "-R", "--fields=+ne", "--output-format=json", "--kinds-C++=f", "-f", "-", *args.dirs],
                         capture_output=True, text=True, check=True).stdout
    functions = 0
    long = []
    for line in out.splitlines():
        tag = json.loads(line)
        if tag.get("_type") != "tag" or "end" not in tag:
            continue
        functions += 1
        length = tag["end"] - tag["line"] + 1
        if length > args.limit:
            name = (tag.get("scope", "") + "::" + tag["name"]).lstrip(":")
            long.append(f"{tag['path']}:{tag['line']}: {name}: {length} lines")
    if functions == 0:
        sys.exit("function-lengths: ctags found no function: wrong folders?")
    for entry in long:
        print(entry)
    print(f"{functions} functions, {len(long)} longer than {args.limit} lines")
    return 1 if long else 0


if __name__ == "__main__":
    sys.exit(main())
