# shellcheck shell=bash
# Helpers for the keeper's tests, sourced after KEEPER and CLIENT are set.
# Every wait is a bounded poll.
fail() { echo "FAIL: $*" >&2; exit 1; }
workdir=$(mktemp -d)
cleanups=()
cleanup() {
  local step
  for step in "${cleanups[@]}"; do eval "$step" || true; done
  # A keeper of ours still running leaves with the test.
  if [ -s "$workdir/pid" ] && [ ! -e "$workdir/status" ]; then kill "$(cat "$workdir/pid")" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT

# make_text BYTES PATTERN: PATTERN over and over, padded with ASCII to BYTES bytes.
make_text() {
  local bytes=$1 pattern=$2 size
  size=$(printf '%s' "$pattern" | wc -c)
  { set +o pipefail
    yes "$pattern" | tr -d '\n' | head -c $(( bytes / size * size ))
    head -c $(( bytes % size )) /dev/zero | tr '\0' x
    set -o pipefail; }
}

# start_keeper TEXT_FILE [OPTION]: the keeper must report "1"; its exit
# status lands in $workdir/status when it ends.
start_keeper() {
  local text="$1"; shift
  rm -f "$workdir/status" "$workdir/report" "$workdir/pid"
  ( set +e
    "$KEEPER" "$@" <"$text" >"$workdir/report" 2>"$workdir/err" &
    echo $! >"$workdir/pid"
    wait $!
    echo $? >"$workdir/status" ) &
  for _ in $(seq 400); do
    [ -s "$workdir/report" ] || [ -e "$workdir/status" ] && break
    sleep 0.05
  done
  [ "$(cat "$workdir/report")" = 1 ] || fail "the keeper reported '$(cat "$workdir/report")': $(cat "$workdir/err")"
}
keeper_running() { [ ! -e "$workdir/status" ]; }
# await_keeper_end STATUS: the keeper ends, with STATUS.
await_keeper_end() {
  for _ in $(seq 300); do keeper_running || break; sleep 0.05; done
  keeper_running && fail "the keeper did not end"
  [ "$(cat "$workdir/status")" = "$1" ] || fail "the keeper ended with $(cat "$workdir/status"), not $1"
}
# take_over: another client copies; the keeper ends cleanly and the new text is served.
take_over() {
  printf 'autre' | xclip -i -selection clipboard
  await_keeper_end 0
  [ "$(timeout 10 xclip -o -selection clipboard)" = autre ] || fail "the new owner's text is not served"
}
