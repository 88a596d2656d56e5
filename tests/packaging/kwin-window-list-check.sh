#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks on a headless KWin that
# the installed menu entry makes KWin offer the installed program its window
# list (org_kde_plasma_window_management: the typist follows the focus
# through it), and that a copy of the same program elsewhere is refused it.
#   kwin-window-list-check.sh BUILD_DIR
# Needs GLYPHER_SESSION_PROBE, as tests/sessions/with-wayland-session.sh does.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
[ $# -eq 1 ] || fail "usage: kwin-window-list-check.sh BUILD_DIR"
build=$(cd "$1" && pwd)
session=$(cd "$(dirname "$0")/../sessions" && pwd)/with-wayland-session.sh
prefix=$(mktemp -d /tmp/glypher-kwin-install.XXXXXX)
trap 'rm -rf "$prefix" "$prefix.log"' EXIT
cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; fail "install failed"; }
cp "$prefix/bin/glypher" "$prefix/unlisted-glypher"
chmod -R a+rX "$prefix"
chmod 0755 "$prefix"

# Inside the session: the entry goes where a user's own install puts it, the
# menu cache is rebuilt, and each program says whether KWin announced the
# list to it. KWin looks at a rebuilt cache again only after a moment: asked
# until it answers yes, within 15 s.
inside='
prefix=$1
mkdir -p "$HOME/.local/share/applications"
cp "$prefix/share/applications/${GLYPHER_APP_ID:?the application id}.desktop" "$HOME/.local/share/applications/"
kbuildsycoca5 >/dev/null 2>&1 || { echo "kbuildsycoca5 failed"; exit 1; }
offered() {
  WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland timeout 3 "$1" 2>&1 |
    grep -q "global(.*\"org_kde_plasma_window_management\""
}
installed=no
for _ in 1 2 3 4 5; do
  if offered "$prefix/bin/glypher"; then installed=yes; break; fi
done
unlisted=no
offered "$prefix/unlisted-glypher" && unlisted=yes
echo "$installed $unlisted"
'
result=$("$session" --compositor kwin -- sh -c "$inside" sh "$prefix") || fail "the session failed: $result"
[ "$result" = "yes no" ] || fail "window list offered (installed program, unlisted copy): $result"
echo PASS
