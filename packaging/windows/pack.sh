#!/usr/bin/env bash
# Packs the Windows build: a folder holding glypher.exe, glypher-cli.exe, Qt's
# DLLs and plugins and the mingw runtime, zipped as it stands (portable) and
# wrapped in an NSIS installer (glypher.nsi).
#   pack.sh BUILD_DIR QT_PREFIX DIST_DIR
set -euo pipefail
build=$1 qt=$2 dist=$3
here=$(cd "$(dirname "$0")" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=glypher-$version-windows-x64
stage=$dist/$name
rm -rf "$dist" && mkdir -p "$stage/platforms" "$stage/styles"

cp "$build/bin/glypher.exe" "$build/cli/glypher-cli.exe" "$stage/"
cp "$qt"/bin/Qt6Core.dll "$qt"/bin/Qt6Gui.dll "$qt"/bin/Qt6Widgets.dll "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
# The runtime of Debian's mingw-w64 (GCC with posix threads).
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
cp "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$stage/"
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll

# Every DLL that a program or plugin imports is either shipped or Windows' own.
shipped=$(cd "$stage" && find . -name '*.dll' -printf '%f\n' | tr 'A-Z' 'a-z')
for binary in "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'); do
    case "$dll" in
      api-ms-win-*|kernel32.dll|user32.dll|gdi32.dll|shell32.dll|ole32.dll|oleaut32.dll|advapi32.dll|comdlg32.dll|\
      winspool.drv|uuid.dll|mpr.dll|userenv.dll|ws2_32.dll|msvcrt.dll|imm32.dll|winmm.dll|version.dll|netapi32.dll|\
      dwmapi.dll|uxtheme.dll|shlwapi.dll|setupapi.dll|wtsapi32.dll|d3d11.dll|dxgi.dll|dxguid.dll|crypt32.dll|bcrypt.dll|\
      authz.dll|shcore.dll|d3d9.dll|d3d12.dll|dwrite.dll|oleacc.dll|dcomp.dll|comctl32.dll|secur32.dll) ;;
      *) grep -qx "$dll" <<<"$shipped" || { echo "pack.sh: $(basename "$binary") needs $dll, which is not shipped" >&2; exit 1; } ;;
    esac
  done
done

(cd "$dist" && rm -f "$name.zip" && zip -qr9 "$name.zip" "$name")
makensis -V2 -DVERSION="$version" -DSTAGE="$(cd "$stage" && pwd)" -DICON="$(cd "$build" && pwd)/shell/artwork/pictures/glypher.ico" \
  -DOUTFILE="$(cd "$dist" && pwd)/glypher-$version-setup.exe" "$here/glypher.nsi"
ls -l "$dist"
