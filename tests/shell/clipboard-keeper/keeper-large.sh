#!/usr/bin/env bash
# glypher-clipboard-keeper with large texts, on a desktop without clipboard
# manager: INCR transfers read back byte for byte by xclip and by our client,
# readers that stall or quit halfway, the 64 MiB limit refused up front, and
# the hand-over the closing tool makes (its times are printed, not judged).
#   keeper-large.sh KEEPER SELECTION_CLIENT KEEPER_HANDOVER STUCK_KEEPER CASE
# CASE: incr-xclip, incr-client, incr-latin1, incr-bad-day, too-long, hand-over
set -euo pipefail
KEEPER="$1"
CLIENT="$2"
handover="$3"
stuck="$4"
case_name="$5"
# shellcheck source=keeper-lib.sh
source "$(dirname "$0")/keeper-lib.sh"

big="$workdir/big"
# 17,000,010 bytes: above what one X request carries (16 MiB and a little).
make_text 17000010 'Déco ><((((°> €uro ✓ ' >"$big"
[ "$(wc -c <"$big")" -eq 17000010 ] || fail "the test text is $(wc -c <"$big") bytes"
same() { cmp -s "$1" "$2" || fail "$3: $(wc -c <"$2") bytes read back, not the same as the $(wc -c <"$1") given"; }

case "$case_name" in
  incr-xclip)
    start_keeper "$big"
    timeout 60 xclip -o -selection clipboard >"$workdir/out" || fail "xclip could not read the text"
    same "$big" "$workdir/out" "xclip UTF8_STRING"
    timeout 60 xclip -o -selection clipboard -target 'text/plain;charset=utf-8' >"$workdir/out" || fail "xclip text/plain"
    same "$big" "$workdir/out" "xclip text/plain;charset=utf-8"
    if grep -qx STRING <<<"$(timeout 10 xclip -o -selection clipboard -target TARGETS)"; then fail "STRING offered"; fi
    take_over ;;
  incr-client)
    start_keeper "$big"
    timeout 60 "$CLIENT" read UTF8_STRING >"$workdir/out" 2>"$workdir/chunks" || fail "our client could not read the text"
    same "$big" "$workdir/out" "INCR read"
    chunks=$(sed -n 's/^chunks //p' "$workdir/chunks")
    [ "$chunks" -ge 2 ] || fail "the text came in $chunks chunks, not by INCR"
    timeout 60 "$CLIENT" read TEXT >"$workdir/out" 2>/dev/null || fail "TEXT"
    same "$big" "$workdir/out" "INCR read of TEXT"
    take_over ;;
  incr-latin1)
    # STRING and TEXT carry the Latin-1 bytes, shorter than the UTF-8 ones:
    # 20,000,010 bytes of UTF-8 make 17.3 MB of Latin-1, still too many for
    # one request.
    make_text 20000010 '><((((°> Salut ¤ ÿ ' >"$big"
    iconv -f UTF-8 -t LATIN1 <"$big" >"$workdir/latin1"
    start_keeper "$big"
    timeout 60 xclip -o -selection clipboard -target STRING >"$workdir/out" || fail "xclip STRING"
    same "$workdir/latin1" "$workdir/out" "xclip STRING"
    timeout 60 "$CLIENT" read TEXT >"$workdir/out" 2>/dev/null || fail "TEXT"
    same "$workdir/latin1" "$workdir/out" "INCR read of TEXT"
    take_over ;;
  incr-bad-day)
    start_keeper "$big"
    # A reader that quits after its first chunk, one that never asks for the
    # next, and two at once: each transfer goes on by itself.
    timeout 60 "$CLIENT" read-abort UTF8_STRING || fail "the aborted read did not start by INCR"
    "$CLIENT" read-stall UTF8_STRING >"$workdir/stall" &
    cleanups+=("kill $! 2>/dev/null")
    for _ in $(seq 200); do grep -qx stalled "$workdir/stall" 2>/dev/null && break; sleep 0.05; done
    grep -qx stalled "$workdir/stall" || fail "the stalled reader did not start by INCR"
    timeout 60 xclip -o -selection clipboard >"$workdir/out1" &
    one=$!
    timeout 60 "$CLIENT" read UTF8_STRING >"$workdir/out2" 2>/dev/null &
    two=$!
    wait "$one" || fail "xclip beside other readers"
    wait "$two" || fail "our client beside other readers"
    same "$big" "$workdir/out1" "xclip beside other readers"
    same "$big" "$workdir/out2" "our client beside other readers"
    keeper_running || fail "the keeper ended"
    # Taken over while a reader still stalls: the keeper still ends, once the
    # stalled transfer has been given up.
    printf 'autre' | xclip -i -selection clipboard
    for _ in $(seq 600); do keeper_running || break; sleep 0.05; done
    await_keeper_end 0 ;;
  too-long)
    # 64 MiB is the limit: one byte more is refused up front, and said so.
    make_text $(( 64 << 20 )) 'Salut ><((((°> ' >"$big"
    start_keeper "$big"
    timeout 120 "$CLIENT" read UTF8_STRING >"$workdir/out" 2>/dev/null || fail "64 MiB not served"
    same "$big" "$workdir/out" "64 MiB"
    take_over
    printf 'x' >>"$big"
    set +e
    "$KEEPER" <"$big" >"$workdir/report" 2>"$workdir/err"; status=$?
    set -e
    [ "$status" -eq 3 ] || fail "a text over 64 MiB ended the keeper with $status, not 3"
    [ "$(cat "$workdir/report")" = 2 ] || fail "a text over 64 MiB was reported '$(cat "$workdir/report")', not 2"
    [ "$(wc -l <"$workdir/err")" -eq 1 ] || fail "not one line on stderr: $(cat "$workdir/err")"
    [ "$(timeout 10 xclip -o -selection clipboard)" = autre ] || fail "the refused text took the clipboard"
    [ "$(timeout 60 "$handover" "$KEEPER" 30000 <"$big")" = too-long ] || fail "the hand-over did not tell the text was too long" ;;
  hand-over)
    # What the closing tool does, for 1 M and 17 M characters; the times are
    # printed for the record. Then a keeper that never reads: the hand-over
    # gives up by its deadline and stops it.
    for chars in 1000000 17000000; do
      make_text "$chars" 'Salut ><((((> ' >"$workdir/text"
      for option in "" --no-manager; do
        [ "$(timeout 60 "$handover" "$KEEPER" 30000 $option <"$workdir/text")" = kept ] \
          || fail "$chars characters not kept ($option)"
        timeout 60 "$CLIENT" read UTF8_STRING >"$workdir/out" 2>/dev/null || fail "$chars characters not served"
        same "$workdir/text" "$workdir/out" "$chars characters"
      done
    done
    # Each keeper gave way to the next; the last one leaves for xclip.
    printf 'autre' | xclip -i -selection clipboard
    export STUCK_KEEPER_PIDFILE="$workdir/stuck.pid"
    [ "$(timeout 60 "$handover" "$stuck" 1000 <"$big")" = failed ] || fail "a stuck keeper was taken for a working one"
    stuck_pid=$(cat "$STUCK_KEEPER_PIDFILE")
    for _ in $(seq 200); do kill -0 "$stuck_pid" 2>/dev/null || break; sleep 0.05; done
    if kill -0 "$stuck_pid" 2>/dev/null; then kill "$stuck_pid"; fail "the stuck keeper was left running"; fi ;;
  *) fail "unknown case $case_name" ;;
esac
echo PASS
