#!/usr/bin/env bash
# Builds the tool for 64-bit Windows from Debian, with Debian's mingw-w64, and
# packs it: build/windows/dist/ gets a portable zip and an NSIS installer.
#   GLYPHER_CACHE   what outlives a clean tree: Qt and GoogleTest for mingw
#                   (default ~/.cache/glypher; scripts/windows-qt.sh builds Qt once per version)
#   GLYPHER_JOBS    parallel build jobs for the tool (default: nproc)
# Installs what it needs (mingw-w64, nsis, zip; wine64 for the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-env.sh
jobs=${GLYPHER_JOBS:-$(nproc)}

bash scripts/deps.sh build
glypher_install g++-mingw-w64-x86-64-posix nsis zip googletest wine64 wine
bash scripts/windows-qt.sh
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
qt_upstream=${qt_version%%+*}
qt_prefix=${GLYPHER_QT_MINGW:-$glypher_cache/qt-${qt_upstream%%-*}-mingw}
toolchain=$PWD/cmake/toolchains/mingw-w64-x86_64.cmake

# GoogleTest for mingw, from Debian's source of it, once per version.
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
gtest_prefix=$glypher_cache/googletest-$gtest_version-mingw
if [ ! -f "$gtest_prefix/.complete" ]; then
  echo "== GoogleTest $gtest_version for mingw"
  rm -rf "$gtest_prefix-build"
  cmake -S /usr/src/googletest -B "$gtest_prefix-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=ON >/dev/null
  cmake --build "$gtest_prefix-build" -j "$jobs" >/dev/null
  cmake --install "$gtest_prefix-build" >/dev/null
  rm -rf "$gtest_prefix-build"
  touch "$gtest_prefix/.complete"
fi

# The pictures are painted at build time by a program of this machine.
echo "== the artwork painter for this machine"
cmake -S . -B build/windows/host -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DGLYPHER_BUILD_TESTS=OFF -DGLYPHER_BUILD_BENCH=OFF >/dev/null
cmake --build build/windows/host -j "$jobs" --target glypher-artwork glypher-cli

echo "== glypher for Windows (warnings are errors)"
cmake -S . -B build/windows/build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$qt_prefix;$gtest_prefix" \
  -DCMAKE_FIND_ROOT_PATH="$qt_prefix;$gtest_prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
  -DGLYPHER_HOST_ARTWORK="$PWD/build/windows/host/shell/artwork/glypher-artwork" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DGLYPHER_WERROR=ON -DGLYPHER_BUILD_BENCH=OFF >/dev/null
cmake --build build/windows/build -j "$jobs"

echo "== packing"
bash packaging/windows/pack.sh build/windows/build "$qt_prefix" build/windows/dist
