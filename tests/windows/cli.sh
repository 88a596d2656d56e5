#!/usr/bin/env bash
# glypher-cli.exe under Wine beside the Linux glypher-cli: the same bytes out
# for the same arguments and input (UTF-8 through pipes, messages given as
# arguments in UTF-16 on Windows' side), the same exit codes, and UTF-8 on a
# console (a terminal, through Wine's console).
#   cli.sh GLYPHER_CLI_EXE LINUX_GLYPHER_CLI
set -uo pipefail
exe=$1 linux=$2
failures=0
check() { if [ "$2" == "$3" ]; then echo "PASS cli: $1"; else echo "FAIL cli: $1"; echo "  windows: $2"; echo "  linux:   $3"; failures=$((failures + 1)); fi; }
windows_cli() { wine "$exe" "$@"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Results and exit codes, argument messages and piped ones.
while IFS='|' read -r name input args; do
  read -ra words <<<"$args"
  printf '%b' "$input" | windows_cli "${words[@]}" >"$work/windows.out" 2>/dev/null; code_w=$?
  printf '%b' "$input" | "$linux" "${words[@]}" >"$work/linux.out" 2>/dev/null; code_l=$?
  check "$name: output" "$(od -An -tx1 "$work/windows.out")" "$(od -An -tx1 "$work/linux.out")"
  check "$name: exit status" "$code_w" "$code_l"
done <<'CASES'
smileys on a piped message|Ça 😀 naïve\n|--seed 3 smileys waves
several results|Salut\n|--seed 7 --count 5 smileys
leet on a piped message|Translate ẞ ﬁ 日本語|--seed 1 leet
case with no trailing newline|abc é|--seed 2 case
drawings|hé|--seed 4 --cwc drawings
unknown action|x|frobnicate
invalid UTF-8 input|\xff\xfe\n|smileys
CASES

# A message given as an argument, outside any code page: UTF-16 on the command line.
out_w=$(windows_cli --seed 5 smileys waves -- "Ça 😀 日本語" | od -An -tx1)
out_l=$("$linux" --seed 5 smileys waves -- "Ça 😀 日本語" | od -An -tx1)
check "argument message outside the code page" "$out_w" "$out_l"
long=$(head -c 40000 /dev/zero | tr '\0' 'a')
windows_cli --seed 1 leet -- "$long" >/dev/null 2>&1; code_w=$?
"$linux" --seed 1 leet -- "$long" >/dev/null 2>&1; code_l=$?
check "a message too long to translate: exit status" "$code_w" "$code_l"
# A reader that has gone: status 3 (Windows has no SIGPIPE).
{ windows_cli --count 100000 smileys hi 2>/dev/null; echo $? >"$work/status"; } | head -c 10 >/dev/null
code_w=$(cat "$work/status")
check "a pipe whose reader has gone: exit status" "$code_w" 3

# On a console (a terminal, through Wine's console): UTF-8 on the terminal
# whatever the console's code page. Characters outside the BMP are left out
# here: Wine's console turns each half of a surrogate pair into U+FFFD on a
# terminal, whichever call writes them.
if command -v script >/dev/null; then
  console=$(script -qec "wine '$exe' --seed 3 smileys waves -- 'Ça ½ 日本語'" /dev/null | tr -d '\r' |
    sed -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | grep -v '^$' | tail -1)
  check "on a console" "$console" "$("$linux" --seed 3 smileys waves -- 'Ça ½ 日本語')"
fi
[ "$failures" -eq 0 ]
