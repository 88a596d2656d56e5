#!/usr/bin/env bash
# Brings every tr() text of the shell into shell/language/glypher_en.ts
# (lupdate, Debian's qt6-l10n-tools), keeping the translations made, and
# drops the texts no longer in the sources. New texts come in unfinished:
# translate them (Qt Linguist, or the <translation> elements by hand, then
# remove type="unfinished"); the build compiles the file with lrelease, and
# the test translations.english-complete fails while any is left.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
[ -x "$lupdate" ] || { echo "update-translations.sh: no lupdate: bash scripts/deps.sh build" >&2; exit 2; }
# Messages.cpp's Tr(text) is tr() in the context of the namespace, whose lack
# of Q_OBJECT lupdate would report at every text.
"$lupdate" -silent -no-obsolete -locations none -source-language fr -target-language en -tr-function-alias tr+=Tr \
  shell -ts "${1:-shell/language/glypher_en.ts}" 2> >(grep -v "^.*: Class 'glypher::shell' lacks Q_OBJECT macro$" >&2)
