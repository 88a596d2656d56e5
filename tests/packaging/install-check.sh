#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks the result: programs,
# keeper, desktop entry, metainfo and icons in their standard places, both
# files valid, and the installed program starting and ending on this desktop.
#   install-check.sh BUILD_DIR ICON_SIZE...   (the sizes from shell/artwork's list)
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
[ $# -ge 2 ] || fail "usage: install-check.sh BUILD_DIR ICON_SIZE..."
build="$1"
shift
icon_sizes=("$@")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
id=${GLYPHER_APP_ID:?the application id}

DESTDIR="$root" cmake --install "$build" --prefix /usr >"$root.log" 2>&1 || { cat "$root.log"; rm -f "$root.log"; fail "install failed"; }
rm -f "$root.log"
u="$root/usr"
for program in bin/glypher bin/glypher-cli libexec/glypher/glypher-clipboard-keeper libexec/glypher/glypher-keyboard-guard; do
  [ -x "$u/$program" ] || fail "$program missing or not executable"
done
[ -f "$u/share/applications/$id.desktop" ] || fail "desktop entry missing"
[ -f "$u/share/metainfo/$id.metainfo.xml" ] || fail "metainfo missing"
for size in "${icon_sizes[@]}"; do
  icon="$u/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$icon" ] || fail "icon $size missing"
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "icon $size: $(file -b "$icon")"
done

desktop-file-validate "$u/share/applications/$id.desktop" || fail "desktop entry not valid"
appstreamcli validate --no-net "$u/share/metainfo/$id.metainfo.xml" || fail "metainfo not valid"
# The entry starts the installed program, whose icon and metainfo it names.
entry="$u/share/applications/$id.desktop"
# By its full installed path, which KWin matches against the program's own
# to show it the window list (the typist follows the focus through it).
grep -qx 'Exec=/usr/bin/glypher' "$entry" || fail "Exec: $(grep '^Exec=' "$entry")"
[ "$(readlink -f "$root$(sed -n 's/^Exec=//p' "$entry")")" = "$(readlink -f "$u/bin/glypher")" ] || fail "Exec names no installed program"
grep -qx 'X-KDE-Wayland-Interfaces=org_kde_plasma_window_management,org_kde_kwin_keystate' "$entry" || fail "X-KDE-Wayland-Interfaces"
grep -qx "Icon=$id" "$entry" || fail "Icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$u/share/metainfo/$id.metainfo.xml" || fail "launchable"
# Nothing of the build tree leaks into the data files (programs keep it in
# their debug information until packaging strips them).
if grep -rlF "$(cd "$build" && pwd)" "$u/share" >/dev/null; then fail "installed files mention the build folder"; fi

# The installed program starts, shows its main window, and ends when closed.
"$u/bin/glypher" &
pid=$!
window=""
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name '^Gl¥Ph€R$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || { kill "$pid"; fail "the installed program showed no main window"; }
wmctrl -i -c "$window"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fail "the installed program did not end"; fi
wait "$pid" || fail "the installed program ended with status $?"
echo PASS
