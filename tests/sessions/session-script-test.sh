#!/usr/bin/env bash
# Checks with-wayland-session.sh from outside, on one compositor:
#   session-script-test.sh sway|kwin|mutter
# the command's exit status comes back; nothing the command leaves running
# outlives the session, even when the script itself is killed; the session's
# /tmp is not the machine's; a compositor that dies under the command ends the
# session without hanging; a command in a folder of mode 0700 runs, and no
# account is added to the machine.
set -uo pipefail

compositor=${1:?compositor}
session=$(dirname "$0")/with-wayland-session.sh
failures=0
check() {
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
poll() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}
run() { "$session" --compositor "$compositor" -- "$@" 2>/dev/null; }
marker="glypher-leftover-$$-$RANDOM"
gone() { ! pgrep -f "$marker" >/dev/null; }

# The exit status, for a table of commands.
while read -r want command; do
  run sh -c "$command"
  got=$?
  check "exit status $want for: $command" test "$got" -eq "$want"
done <<'EOF'
0 true
7 exit 7
1 test -z "$WAYLAND_DISPLAY"
127 exec /nonexistent/command
EOF

# Processes left behind by the command, a clipboard owner among them.
run sh -c "(exec -a $marker sleep 600) & echo keep | wl-copy; exit 0"
check "a process the command left behind is gone with the session" poll 10 gone

# Killed from outside (as CTest does at a timeout), the whole session goes.
"$session" --compositor "$compositor" -- sh -c "exec -a $marker sleep 600" 2>/dev/null &
script_pid=$!
poll 20 pgrep -f "$marker"
check "the command was running" pgrep -f "$marker" >/dev/null
kill -KILL "$script_pid"
wait "$script_pid" 2>/dev/null
check "killing the script ends everything in its session" poll 10 gone

# The session's /tmp is its own.
inside_file="/tmp/$marker-file"
run sh -c "touch $inside_file && test -f $inside_file"
check "a file made in the session's /tmp was there inside" test $? -eq 0
check "and is not in the machine's /tmp" test ! -e "$inside_file"

# A folder under /tmp that the command names is bound back in, writable.
shared=$(mktemp -d)
chmod 0777 "$shared"
run sh -c 'echo inside >"$1"' sh "$shared/out"
check "a folder under /tmp named by the command is shared with it" test "$(cat "$shared/out" 2>/dev/null)" = inside
rm -rf "$shared"

# A command in a folder no other user may enter (a clone in /root, mode 0700)
# runs, writes beside itself, and the machine's accounts stay as they were.
accounts_before=$(cat /etc/passwd /etc/group | sha256sum)
private=$(mktemp -d)
chmod 0700 "$private"
printf '#!/bin/sh\necho ran >"$(dirname "$0")/out"\n' >"$private/command.sh"
chmod 0700 "$private/command.sh"
run "$private/command.sh"
check "a command in a folder of mode 0700 runs and writes there" test "$(cat "$private/out" 2>/dev/null)" = ran
rm -rf "$private"
check "no account was added to the machine" test "$(cat /etc/passwd /etc/group | sha256sum)" = "$accounts_before"

# --grant: on KWin the program named, and no other, is offered the
# restricted global; elsewhere the option is taken and changes nothing.
copies=$(mktemp -d)
chmod 0755 "$copies"
cp "$(command -v wayland-info)" "$copies/other-info"
counts=$("$session" --compositor "$compositor" --grant "$(command -v wayland-info)" org_kde_plasma_window_management -- \
  sh -c 'echo "$(wayland-info | grep -c "interface: .org_kde_plasma_window_management.") $("$1/other-info" | grep -c "interface: .org_kde_plasma_window_management.")"' \
  sh "$copies" 2>/dev/null)
expected="0 0"
[ "$compositor" != kwin ] || expected="1 0"
check "a granted program is offered the window list on KWin, another not ($counts)" test "$counts" = "$expected"
rm -rf "$copies"

# The compositor dies under the command: the command sees it, the script ends.
start=$SECONDS
run sh -c 'kill -KILL "$GLYPHER_TEST_COMPOSITOR_PID"; sleep 1; ! wayland-info >/dev/null 2>&1'
check "a command sees the compositor gone" test $? -eq 0
check "and the session still ends within 15 s" test $((SECONDS - start)) -lt 15

echo "session script on $compositor: $failures failed"
[ "$failures" -eq 0 ]
