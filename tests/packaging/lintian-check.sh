#!/usr/bin/env bash
# Debian's own checks on the package: lintian (Debian 12's) must print no
# error (E:) and no warning (W:). The info tags it may print are listed, each
# with why it stays, and any other fails the test too:
#  - hardening-no-fortify-functions: the helper programs call memcpy, read
#    and poll only with sizes known at run time, which _FORTIFY_SOURCE
#    cannot check; they are built with it (lintian's own description of the
#    tag says so of such programs).
# Then the manual pages: man reads both without a warning, and the bash
# completion offers glypher-cli's options and actions.
#   lintian-check.sh BUILD_DIR
set -euo pipefail
# shellcheck source=make-deb.sh
source "$(dirname "$0")/make-deb.sh"

# --allow-root: CI builds as root; lintian only reads the package. Its status
# is not 0 on an error or a warning, or when it could not read the package.
status=0
lintian --allow-root --display-info --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1 || status=$?
cat "$out/lintian.log"
if grep -E '^[EW]: ' "$out/lintian.log"; then fail "lintian reports errors or warnings"; fi
[ "$status" -eq 0 ] || fail "lintian ended with status $status"
unexplained=$(grep -E '^I: ' "$out/lintian.log" | grep -v -E '^I: glypher: hardening-no-fortify-functions \[usr/libexec/glypher/' || true)
[ -z "$unexplained" ] || fail "info tags without a reason given here: $unexplained"

dpkg-deb -x "$deb" "$out/root"
for page in glypher glypher-cli; do
  file="$out/root/usr/share/man/man1/$page.1.gz"
  [ -s "$file" ] || fail "no manual page $page.1.gz"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >"$out/$page.txt") || fail "man $page failed"
  [ -z "$warnings" ] || fail "man $page warns: $warnings"
  grep -q "^NAME" "$out/$page.txt" || fail "$page's page has no NAME"
done
grep -q -- '--version' "$out/glypher-cli.txt" || fail "glypher-cli's page does not name --version"
grep -q 'Injecter' "$out/glypher.txt" || fail "glypher's page does not explain the buttons"

# The completion, as bash-completion loads it: COMP_WORDS in, COMPREPLY out.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _glypher_cli; echo "${COMPREPLY[*]}"' \
    sh "$out/root/usr/share/bash-completion/completions/glypher-cli" "$@"
}
while IFS='|' read -r words expected; do
  # shellcheck disable=SC2086
  got=$(complete_words $words "")
  [ "$got" = "$expected" ] || fail "completion of '$words': '$got', not '$expected'"
done <<'CASES'
glypher-cli|smileys waves drawings case leet
glypher-cli smileys|smileys waves drawings case leet
glypher-cli --seed|
glypher-cli smileys --|
CASES
[ "$(complete_words glypher-cli --c)" = "--cwc --count" ] || fail "completion of --c: $(complete_words glypher-cli --c)"
[ "$(complete_words glypher-cli --v)" = "--version" ] || fail "completion of --v"
[ "$(complete_words glypher-cli w)" = "waves" ] || fail "completion of w"
echo PASS
