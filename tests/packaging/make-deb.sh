# Sourced by the package's tests: builds the Debian package from the build
# folder $1 into a scratch folder $out (removed at exit) and sets $deb, the
# package file, and fail(), which ends the test with a message.
build=$(cd "$1" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1) \
  || { cat "$out/cpack.log"; fail "cpack failed"; }
deb=$(find "$out" -maxdepth 1 -name 'glypher_*.deb' | head -n1)
[ -n "$deb" ] || fail "no package made"
