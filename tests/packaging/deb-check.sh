#!/usr/bin/env bash
# Builds the Debian package from a build folder into a scratch folder and
# checks its control fields and its files.
#   deb-check.sh BUILD_DIR
set -euo pipefail
# shellcheck source=make-deb.sh
source "$(dirname "$0")/make-deb.sh"
id=${GLYPHER_APP_ID:?the application id}

depends=$(dpkg-deb -f "$deb" Depends)
# Found by dpkg-shlibdeps from the programs, plus the X11 platform plugin.
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for package in libqt6widgets6 libqt6gui6 libqt6core6 libx11-6 libxtst6 libc6 libstdc++6 qt6-qpa-plugins; do
  grep -qxF "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done
# Nothing of the build tools.
if grep -Eq 'dev|gtest|benchmark' <<<"$depends"; then fail "build packages in Depends: $depends"; fi
# Qt's own texts in the window's language.
dpkg-deb -f "$deb" Recommends | grep -q 'qt6-translations-l10n' || fail "Recommends lacks qt6-translations-l10n"
[ "$(dpkg-deb -f "$deb" Package)" = glypher ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/glypher ./usr/bin/glypher-cli ./usr/libexec/glypher/glypher-clipboard-keeper \
            ./usr/libexec/glypher/glypher-keyboard-guard \
            ./usr/share/applications/$id.desktop \
            ./usr/share/metainfo/$id.metainfo.xml \
            ./usr/share/icons/hicolor/256x256/apps/$id.png \
            ./usr/share/icons/hicolor/16x16/apps/$id.png ./usr/share/icons/hicolor/scalable/apps/$id.svg \
            ./usr/share/man/man1/glypher.1.gz ./usr/share/man/man1/glypher-cli.1.gz \
            ./usr/share/doc/glypher/copyright ./usr/share/doc/glypher/changelog.gz \
            ./usr/share/bash-completion/completions/glypher-cli; do
  grep -qx "$path" <<<"$files" || fail "$path not in the package"
done
# Only the standard places.
if grep -v -E '^\./usr/(bin|libexec/glypher|share/(applications|metainfo|icons/hicolor|man/man1|doc/glypher|bash-completion/completions))(/|$)|^\./usr/(libexec|share|share/icons|share/man|share/doc|share/bash-completion)?/?$|^\./$' <<<"$files"; then
  fail "files outside the standard places"
fi
dpkg-deb -x "$deb" "$out/root"
# The menu entry names the packaged program by its full path (KWin grants
# its window list by that path).
entry="$out/root/usr/share/applications/$id.desktop"
grep -qx 'Exec=/usr/bin/glypher' "$entry" || fail "Exec: $(grep '^Exec=' "$entry")"
grep -qx 'X-KDE-Wayland-Interfaces=org_kde_plasma_window_management,org_kde_kwin_keystate' "$entry" || fail "X-KDE-Wayland-Interfaces"
# The programs are stripped.
file "$out/root/usr/bin/glypher" | grep -q 'stripped' && ! file "$out/root/usr/bin/glypher" | grep -q 'not stripped' \
  || fail "glypher is not stripped"
echo PASS
