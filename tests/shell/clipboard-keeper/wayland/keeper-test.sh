#!/usr/bin/env bash
# glypher-wayland-clipboard-keeper against wl-clipboard's wl-paste and wl-copy on
# the running compositor (WAYLAND_DISPLAY), which must offer wlr-data-control.
#   keeper-test.sh KEEPER CASE...
# CASE, run in the order given:
#   texts        every offered type byte for byte (°, ¥, €, æøå), STRING in Latin-1
#                only when the text fits, 17,000,010 bytes whole, pasteable 2 s and 5 s on
#   readers      a reader that never reads and one that vanishes stop no other paste
#   taken        wl-copy, then another keeper, take the clipboard: the keeper ends
#   idle         with nobody pasting, the keeper ends after its bounded wait
#   too-long     64 MiB are taken; one byte more is refused up front, as the X11
#                keeper refuses it: "2" on stdout, status 3, the clipboard untouched
#   process      it holds no inherited descriptor, lets go of stdout once it reported,
#                writes nothing to disk (strace), refuses arguments
#   xwayland     an X11 client reads the texts through the compositor's XWayland
#   compositor-gone  the compositor is stopped: the keeper ends (last: the
#                session is gone afterwards)
set -euo pipefail

keeper=$1
shift
cases=("$@")
case_name=setup
work=$(mktemp -d)
started=()
# Ends what a case started (keepers, wl-copy, silent readers), by their ids.
end_started() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  started=()
}
cleanup() {
  end_started
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }
note() { echo "-- $*"; }

# start_keeper FILE [ENV...]: the keeper on FILE's text; returns once it said "1",
# which also shows it let go of stdout (cat sees the end). Sets keeper_pid.
start_keeper() {
  local text=$1
  shift
  local report=$work/report.$RANDOM
  mkfifo "$report"
  env "$@" "$keeper" < "$text" > "$report" 2> "$work/keeper.err" &
  keeper_pid=$!
  started+=("$keeper_pid")
  local said
  said=$(timeout 30 cat "$report") || fail "no report, or stdout held open (stderr: $(cat "$work/keeper.err"))"
  [ "$said" = 1 ] || fail "the keeper reported '$said' (stderr: $(cat "$work/keeper.err"))"
}

alive() { kill -0 "$1" 2>/dev/null; }

# copy_with_wl_copy FILE: wl-copy (in the foreground, so that it is ours to end)
# takes the clipboard with FILE's text; returns once wl-paste gives that text.
copy_with_wl_copy() {
  wl-copy --foreground < "$1" > /dev/null 2>&1 &
  started+=($!)
  local tenths=300
  until timeout 10 wl-paste -n 2> /dev/null | cmp -s - "$1"; do
    tenths=$((tenths - 1))
    [ "$tenths" -gt 0 ] || fail "wl-copy never took the clipboard"
    sleep 0.1
  done
}

# wait_gone PID SECONDS: bounded poll for PID's end, then its exit status must be 0.
wait_gone() {
  local pid=$1 tenths=$(($2 * 10))
  while alive "$pid" && [ "$tenths" -gt 0 ]; do sleep 0.1; tenths=$((tenths - 1)); done
  alive "$pid" && fail "process $pid still runs after $2 s"
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "process $pid ended with status $status"
}

# pasted_is FILE [TYPE]: wl-paste gives FILE's bytes exactly.
pasted_is() {
  local expected=$1 type=${2:-} out=$work/pasted.$RANDOM
  local args=(-n)
  [ -n "$type" ] && args+=(-t "$type")
  timeout 120 wl-paste "${args[@]}" > "$out" || fail "wl-paste ${args[*]} failed"
  cmp -s "$out" "$expected" || fail "wl-paste ${args[*]} gave $(stat -c %s "$out") bytes, not the $(stat -c %s "$expected") expected"
  rm -f "$out"
}

# make_big FILE: 17,000,010 bytes of valid UTF-8, mostly two- and three-byte letters.
make_big() {
  python3 - "$1" <<'EOF'
import sys
pattern = "Gl¥Ph€R ><((((°> æøå ¨¨°º©o¿,,¿o©º°¨¨ \n".encode()
size = 17_000_010
data = pattern * (size // len(pattern))
data += b"." * (size - len(data))
open(sys.argv[1], "wb").write(data)
EOF
  [ "$(stat -c %s "$1")" -eq 17000010 ] || fail "the big text is not 17,000,010 bytes"
  iconv -f UTF-8 -t UTF-8 "$1" > /dev/null || fail "the big text is not UTF-8"
}

types_offered() { timeout 30 wl-paste --list-types | sort | tr '\n' ' '; }

# The keeper's pipes: transfers in progress (stdin and stdout are /dev/null by then).
pipes_of() { find "/proc/$1/fd" -lname 'pipe:*' 2>/dev/null | wc -l; }

[ -n "${WAYLAND_DISPLAY:-}" ] || fail "no WAYLAND_DISPLAY"

case_texts() {
  printf '><((((°> Gl¥Ph€R æøå <°))))><' > "$work/mixed"
  start_keeper "$work/mixed"
  t0=$(date +%s.%N)
  offered=$(types_offered)
  [ "$offered" = "TEXT UTF8_STRING text/plain text/plain;charset=utf-8 " ] || fail "offered: $offered"
  for type in "" "text/plain;charset=utf-8" UTF8_STRING TEXT text/plain; do pasted_is "$work/mixed" "$type"; done
  note "mixed text: every type byte for byte, no STRING (€ is not Latin-1)"

  for at in 2 5; do
    left=$(python3 -c "import sys; print(max(0.0, $t0 + $at - float(sys.argv[1])))" "$(date +%s.%N)")
    sleep "$left"
    alive "$keeper_pid" || fail "the keeper ended before ${at} s"
    pasted_is "$work/mixed"
    note "still pasteable ${at} s after it started"
  done

  printf 'café ° ¥ æøå ½' > "$work/latin1"
  first=$keeper_pid
  start_keeper "$work/latin1"
  wait_gone "$first" 10
  offered=$(types_offered)
  [ "$offered" = "STRING TEXT UTF8_STRING text/plain text/plain;charset=utf-8 " ] || fail "offered: $offered"
  iconv -f UTF-8 -t ISO-8859-1 "$work/latin1" > "$work/latin1.iso"
  pasted_is "$work/latin1"
  pasted_is "$work/latin1.iso" STRING
  note "Latin-1 text: UTF-8 as text, Latin-1 as STRING; the previous keeper ended"

  make_big "$work/big"
  second=$keeper_pid
  start_keeper "$work/big"
  wait_gone "$second" 10
  pasted_is "$work/big"
  pasted_is "$work/big" UTF8_STRING
  note "17,000,010 bytes pasted whole, twice"
}

case_readers() {
  python3 -c "import sys; open(sys.argv[1],'wb').write(('æøå €¥° '*1_000_000).encode())" "$work/big"
  start_keeper "$work/big"
  # Silent: wl-paste writes into a pipe nobody reads, so it stops reading ours.
  mkfifo "$work/silent"
  sleep 600 < "$work/silent" &
  started+=($!)
  wl-paste -n > "$work/silent" &
  started+=($!)
  tenths=300
  while [ "$(pipes_of "$keeper_pid")" -lt 1 ] && [ "$tenths" -gt 0 ]; do sleep 0.1; tenths=$((tenths - 1)); done
  [ "$(pipes_of "$keeper_pid")" -ge 1 ] || fail "the silent reader's paste never reached the keeper"
  # Vanished: head takes 100 bytes and leaves; wl-paste dies of SIGPIPE.
  timeout 60 bash -c 'wl-paste -n | head -c 100 > /dev/null' || true
  # Two whole pastes at once, while the silent one still holds its pipe.
  timeout 120 wl-paste -n > "$work/one" & one=$!
  timeout 120 wl-paste -n > "$work/two" & two=$!
  wait "$one" || fail "first concurrent paste failed"
  wait "$two" || fail "second concurrent paste failed"
  cmp -s "$work/one" "$work/big" || fail "first concurrent paste differs"
  cmp -s "$work/two" "$work/big" || fail "second concurrent paste differs"
  alive "$keeper_pid" || fail "the keeper died"
  [ "$(pipes_of "$keeper_pid")" -ge 1 ] || fail "the silent reader's transfer was dropped early"
  pasted_is "$work/big"
  note "silent and vanished readers stopped no paste; the keeper lives on"
}

case_taken() {
  printf 'Gl¥Ph€R' > "$work/ours"
  start_keeper "$work/ours"
  printf 'autre texte' > "$work/other"
  copy_with_wl_copy "$work/other"
  wait_gone "$keeper_pid" 10
  pasted_is "$work/other"
  note "wl-copy took the clipboard: the keeper ended (status 0), wl-copy's text is pasted"
  start_keeper "$work/ours"
  first=$keeper_pid
  printf 'le suivant' > "$work/next"
  start_keeper "$work/next"
  wait_gone "$first" 10
  pasted_is "$work/next"
  note "a second keeper took it: the first ended"
}

case_idle() {
  printf 'personne ne colle' > "$work/text"
  start_keeper "$work/text" GLYPHER_KEEPER_IDLE_SECONDS=2
  pasted_is "$work/text"
  wait_gone "$keeper_pid" 60
  note "nobody pasted for its bounded wait: the keeper ended (status 0)"
}

case_too_long() {
  printf 'déjà là' > "$work/before"
  start_keeper "$work/before"
  held=$keeper_pid
  head -c $((64 << 20)) /dev/zero | tr '\0' 'a' > "$work/limit"
  start_keeper "$work/limit"
  wait_gone "$held" 10
  note "64 MiB taken"
  held=$keeper_pid
  printf 'b' >> "$work/limit"
  status=0
  timeout 60 "$keeper" < "$work/limit" > "$work/report" 2> "$work/keeper.err" || status=$?
  [ "$status" -eq 3 ] || fail "a text over 64 MiB ended the keeper with $status, not 3 (stderr: $(cat "$work/keeper.err"))"
  [ "$(cat "$work/report")" = 2 ] || fail "a text over 64 MiB was reported '$(cat "$work/report")', not 2"
  grep -q 'trop long' "$work/keeper.err" || fail "no French complaint: $(cat "$work/keeper.err")"
  alive "$held" || fail "the refused text ended the keeper that held the clipboard"
  note "64 MiB and one byte refused: '2', status 3; the previous keeper holds on"
}

case_process() {
  printf 'rien sur le disque' > "$work/text"
  # An inherited descriptor must not stay open in the keeper.
  exec 7> "$work/held"
  start_keeper "$work/text"
  exec 7>&-
  for fd in /proc/"$keeper_pid"/fd/*; do
    [ "$(readlink "$fd")" != "$work/held" ] || fail "the keeper holds the inherited $fd"
  done
  printf 'autre' > "$work/other"
  copy_with_wl_copy "$work/other"
  wait_gone "$keeper_pid" 10
  note "no inherited descriptor held"

  # Files: every open for writing, and every call that makes or changes a file.
  trace=$work/trace
  strace -f -qq -o "$trace" -e trace=open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,link,linkat,symlink,symlinkat,truncate,chmod,fchmodat \
    "$keeper" < "$work/text" > "$work/strace.out" 2> "$work/keeper.err" &
  traced=$!
  started+=("$traced")
  tenths=300
  while [ "$(cat "$work/strace.out")" != 1 ] && [ "$tenths" -gt 0 ]; do sleep 0.1; tenths=$((tenths - 1)); done
  [ "$(cat "$work/strace.out")" = 1 ] || fail "no report under strace"
  pasted_is "$work/text"
  copy_with_wl_copy "$work/other"
  wait_gone "$traced" 10
  grep -q openat "$trace" || fail "strace saw nothing: the check would prove nothing"
  writes=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|creat\(|mkdir|rename|unlink|link\(|truncate|chmod' "$trace" | grep -v '"/dev/null", O_RDWR|O_CLOEXEC' || true)
  [ -z "$writes" ] || fail "the keeper touched files: $writes"
  note "nothing written to disk"

  status=0
  "$keeper" extra < /dev/null > "$work/refused" 2> "$work/refused.err" || status=$?
  [ "$status" -eq 2 ] && [ ! -s "$work/refused" ] && grep -q 'aucun argument' "$work/refused.err" || fail "an argument was not refused (status $status)"
  note "arguments refused, in French"
}

# X11 applications paste through the compositor's XWayland, which hands the
# Wayland selection over to X only while an X11 window has the focus: xterm.
case_xwayland() {
  [ -n "${DISPLAY:-}" ] && [ -n "${GLYPHER_SESSION_TOOL:-}" ] || fail "needs a desktop with XWayland (DISPLAY, GLYPHER_SESSION_TOOL)"
  xterm -geometry 40x5 -title glypher-keeper-paste &
  started+=($!)
  local tenths=300
  until "$GLYPHER_SESSION_TOOL" focused 2> /dev/null | grep -q glypher-keeper-paste; do
    tenths=$((tenths - 1))
    [ "$tenths" -gt 0 ] || fail "xterm never got the focus"
    sleep 0.1
  done
  printf '><((((°> Gl¥Ph€R æøå <°))))><' > "$work/mixed"
  make_big "$work/big"
  for name in mixed big; do
    start_keeper "$work/$name"
    timeout 120 xclip -o -selection clipboard -target UTF8_STRING > "$work/x.out" 2> "$work/x.err" \
      || fail "xclip could not read the $name text: $(cat "$work/x.err")"
    cmp -s "$work/x.out" "$work/$name" || fail "xclip got $(stat -c %s "$work/x.out") bytes of the $name text, not $(stat -c %s "$work/$name")"
  done
  note "an X11 client (xclip, xterm focused) read the texts whole through XWayland, 17,000,010 bytes too"
}

# The compositor: the process holding the listening socket of WAYLAND_DISPLAY.
compositor_pid() {
  # Every socket on that path is the compositor's (its listening one and the
  # connections it accepted), but one just closed may still be listed: any
  # that a process holds will do.
  local path="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" inodes fd
  inodes=$(awk -v path="$path" '$8 == path { printf "socket:[%s]\n", $7 }' /proc/net/unix)
  [ -n "$inodes" ] || return 1
  for fd in /proc/[0-9]*/fd/*; do
    if grep -qxF -- "$(readlink "$fd" 2>/dev/null)" <<<"$inodes"; then
      fd=${fd#/proc/}
      echo "${fd%%/*}"
      return 0
    fi
  done
  return 1
}

case_compositor_gone() {
  local compositor
  compositor=$(compositor_pid) || fail "no process holds $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
  printf 'Gl¥Ph€R' > "$work/text"
  start_keeper "$work/text"
  pasted_is "$work/text"
  kill -TERM "$compositor"
  wait_gone "$keeper_pid" 20
  note "the compositor went away: the keeper ended (status 0)"
}

for case_name in "${cases[@]}"; do
  case "$case_name" in
    texts|readers|taken|idle|too-long|process|xwayland|compositor-gone) ;;
    *) fail "unknown case" ;;
  esac
  "case_${case_name//-/_}"
  end_started
  echo "PASS ($case_name)"
done
