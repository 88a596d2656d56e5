#!/usr/bin/env bash
# Builds Qt's qtbase (Core, Gui, Widgets) for 64-bit Windows with Debian's
# mingw-w64, from Debian's own qt6-base source package of the host Qt's version,
# once per version: the install lands in a cache outside the source tree and is
# reused when present.
#   GLYPHER_QT_MINGW   where the install goes (default: the user's cache)
#   GLYPHER_QT_JOBS    parallel build jobs (default: nproc)
# The source comes through a private apt configuration whose one deb-src entry
# takes its address from the machine's own apt sources; the system's apt setup
# is left untouched.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-env.sh

glypher_install g++-mingw-w64-x86-64-posix dpkg-dev qt6-base-dev cmake ninja-build

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)   # e.g. 6.4.2+dfsg-10
qt_upstream=${qt_version%%+*}
qt_upstream=${qt_upstream%%-*}
prefix=${GLYPHER_QT_MINGW:-$glypher_cache/qt-$qt_upstream-mingw}
if [ -f "$prefix/.complete" ]; then
  echo "Qt $qt_upstream for mingw: cached in $prefix"
  exit 0
fi

work=$glypher_cache/qt-$qt_upstream-mingw-build
mkdir -p "$work/apt/lists/partial" "$work/apt/archives/partial" "$work/apt/etc/sources.list.d"

# The machine's first Debian archive (deb822 .sources or one-line sources.list).
archive=$( { cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } |
  awk '/^URIs:/ {uri=$2} /^Suites:/ && uri != "" && $2 !~ /security/ {print uri; exit}')
if [ -z "$archive" ]; then
  archive=$( { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
    awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }')
fi
[ -n "$archive" ] || { echo "no Debian archive in the apt sources" >&2; exit 1; }
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
echo "deb-src $archive $codename main" >"$work/apt/etc/sources.list"
apt_private=(-o Dir::Etc::sourcelist="$work/apt/etc/sources.list"
  -o Dir::Etc::sourceparts="$work/apt/etc/sources.list.d"
  -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache::archives="$work/apt/archives"
  -o Dir::Cache::pkgcache="" -o Dir::Cache::srcpkgcache="")

source_dir=$(ls -d "$work"/qt6-base-*/ 2>/dev/null | head -1 || true)
if [ -z "$source_dir" ]; then
  apt-get "${apt_private[@]}" update -qq
  (cd "$work" && apt-get "${apt_private[@]}" source -qq "qt6-base=$qt_version")
  source_dir=$(ls -d "$work"/qt6-base-*/ | head -1)
fi

build=$work/build
rm -rf "$build" && mkdir -p "$build"
cd "$build"
"$source_dir/configure" -prefix "$prefix" -xplatform win32-g++ -qt-host-path /usr \
  -release -shared -nomake tests -nomake examples -no-feature-sql -no-feature-network \
  -no-feature-testlib -no-feature-xml -no-feature-concurrent -no-feature-printsupport \
  -no-dbus -no-opengl -no-feature-vulkan -no-feature-tabletevent -no-feature-direct2d \
  -no-feature-directwrite3 -qt-zlib -qt-libpng -no-libjpeg -qt-freetype -qt-harfbuzz \
  -qt-pcre -no-zstd -no-icu -no-pkg-config -- \
  -DCMAKE_TOOLCHAIN_FILE="$OLDPWD/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >configure.log 2>&1 ||
  { tail -40 configure.log >&2; exit 1; }
cmake --build . --parallel "${GLYPHER_QT_JOBS:-$(nproc)}"
rm -rf "$prefix"
cmake --install . >/dev/null
find "$prefix" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
touch "$prefix/.complete"
rm -rf "$build"
echo "Qt $qt_upstream for mingw: built into $prefix"
