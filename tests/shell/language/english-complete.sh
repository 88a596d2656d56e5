#!/usr/bin/env bash
# Fails when a translatable text of the shell has no finished English
# translation in shell/language/glypher_en.ts, naming each one: lupdate
# (through scripts/update-translations.sh) reads the sources into a copy of
# the file, which must then hold no unfinished or empty translation.
#   english-complete.sh SOURCE_DIR LUPDATE
set -euo pipefail
source_dir=$1
export LUPDATE=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source_dir/shell/language/glypher_en.ts" "$work/glypher_en.ts"
bash "$source_dir/scripts/update-translations.sh" "$work/glypher_en.ts"
python3 - "$work/glypher_en.ts" <<'PY'
import sys
import xml.etree.ElementTree as ET

untranslated = []
count = 0
for context in ET.parse(sys.argv[1]).getroot().iter("context"):
    for message in context.iter("message"):
        count += 1
        translation = message.find("translation")
        if translation is None or translation.get("type") in ("unfinished", "vanished", "obsolete") \
                or not (translation.text or "").strip():
            untranslated.append((context.findtext("name"), message.findtext("source")))
for name, source in untranslated:
    print(f"no English for ({name}): {source}")
if untranslated:
    print(f"{len(untranslated)} of {count} texts lack English: run scripts/update-translations.sh, "
          "translate them in shell/language/glypher_en.ts")
    sys.exit(1)
print(f"all {count} texts have their English translation")
PY
