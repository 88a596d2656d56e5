#!/usr/bin/env bash
# Start-up and closing figures on a fresh Xvfb + openbox desktop, as Markdown.
#   bench/lifecycle/run.sh [--dejavu-only] [BUILD_DIR] [RUNS]   (default build/default, 10)
# --dejavu-only: fontconfig sees the DejaVu fonts only (a desktop with few
# fonts installed), to show what Qt's font database costs with many.
set -euo pipefail
cd "$(dirname "$0")/../.."
fonts=all
if [ "${1:-}" = --dejavu-only ]; then
  fonts=dejavu
  shift
fi
build=${1:-build/default}
runs=${2:-10}
cmake --build "$build" --target lifecycle-bench glypher-clipboard-keeper x11-probe >/dev/null
keeper=$(find "$build" -path '*libexec/glypher/glypher-clipboard-keeper' -type f | head -n1)
if [ "$fonts" = dejavu ]; then
  fontdir=$(mktemp -d)
  trap 'rm -rf "$fontdir"' EXIT
  cat >"$fontdir/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>$fontdir/cache</cachedir>
</fontconfig>
CONF
  export FONTCONFIG_FILE="$fontdir/fonts.conf"
  # Cached once, as on a desktop: the first run would build it.
  fc-cache >/dev/null 2>&1 || true
fi
echo "Fonts seen by fontconfig: $(fc-list | wc -l) faces; cores: $(nproc)."
GLYPHER_X11_PROBE="$build/tests/x11-probe" QT_QPA_PLATFORM=xcb \
  tests/sessions/with-x11-session.sh -- "$build/bench/lifecycle/lifecycle-bench" "$keeper" "$runs"
