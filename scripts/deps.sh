#!/usr/bin/env bash
# Installs the Debian 12 packages that a build or a test run needs, and only
# those that are missing, so running it again changes nothing.
#   scripts/deps.sh run     what the tool and its helper programs are built from and run with:
#                           compilers, CMake, Qt 6 (with its translations and lrelease), Xlib/XTest,
#                           libwayland, xkbcommon
#   scripts/deps.sh build   run + GoogleTest, Google Benchmark (every target)
#   scripts/deps.sh test    build + clang/libFuzzer + the X11 test desktop (Xvfb, openbox,
#                           xfce4-clipman, xclip, wmctrl, xdotool, xterm, setxkbmap) + packaging checks
#                           (lintian, man) + the Wayland test desktops (sway, KWin, mutter, XWayland,
#                           grim, wl-clipboard, foot, zenity, Chromium), Universal Ctags
# Without root, apt-get runs through sudo; where sudo is missing or cannot
# ask for a password, the script prints the su -c command to run instead.
#   scripts/deps.sh only PACKAGE...   just these (the Windows build's: mingw-w64, nsis, wine64)
set -euo pipefail

run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-wayland libx11-dev libxtst-dev libxi-dev libgl-dev
  fonts-dejavu-core
  # the scalable icon, written as SVG at build time
  qt6-svg-dev
  # the translations: lrelease and Qt's CMake functions for it, and Qt's own texts (qtbase_*.qm)
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  # the Wayland clipboard keeper: libwayland-client and wayland-scanner
  libwayland-dev libwayland-bin
  # the Wayland typist: keymaps for the text (xkbcommon) and its protocol code
  libxkbcommon-dev wayland-protocols
  # KDE Plasma's protocols (its key states, its window list)
  plasma-wayland-protocols
)
build_packages=(
  "${run_packages[@]}"
  file
  libgtest-dev libgmock-dev libbenchmark-dev
)
test_packages=(
  clang-14 libclang-rt-14-dev
  xvfb xauth openbox xfce4-clipman dbus-x11 xclip wmctrl xdotool xterm
  # the clipboard watcher follows CLIPBOARD's owner through XFixes
  libxfixes-dev
  x11-xkb-utils x11-utils x11-xserver-utils x11-apps imagemagick
  appstream desktop-file-utils dpkg-dev python3
  # the .deb's checks: Debian's own (lintian), its manual pages read (man-db), its hardening
  lintian man-db devscripts
  # the accessibility test reads the window as a screen reader does
  at-spi2-core python3-pyatspi dbus-daemon
  # the Wayland clipboard keeper's tests on real headless compositors
  wl-clipboard wayland-utils sway kwin-wayland mutter strace
  # the length of every function (its end line), for the rule that none is longer than 80 lines
  universal-ctags
)
# The Wayland test desktops (tests/sessions/): headless sway, KWin and mutter with XWayland,
# their screenshot, clipboard and input tools, and what the test clients are built from.
wayland_test_packages=(
  sway xwayland grim wl-clipboard wayland-utils foot qt6-wayland
  kwin-wayland libkf5service-bin mutter libmutter-11-dev
  pipewire gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-good
  libwayland-dev wayland-protocols libxkbcommon-dev libglib2.0-dev libglib2.0-bin libcairo2-dev
  dbus-daemon util-linux
  # the Wayland typist's benchmark yardstick
  wtype
  # KDE Plasma lends its keyboard through the desktop portal (remote desktop)
  xdg-desktop-portal xdg-desktop-portal-kde
  # receivers of the remote-desktop typist: a GTK 3 field (zenity --entry) and a
  # VTE terminal (xfce4-terminal: 6 packages, 6.6 MB installed; zenity comes with mutter)
  zenity xfce4-terminal
  # the sway typist's GTK 3 field (tests/shell/platform/wayland/gtk3-field.py)
  python3-gi gir1.2-gtk-3.0
)
# Installed without their recommendations: GNOME's portal back-end (its consent
# dialog on mutter) recommends the whole of GNOME Shell, which the tests never run;
# Chromium, a receiver of the sway typist (native Wayland, where it acts on the
# key codes), recommends its setuid sandbox, a printing dialog and more.
bare_test_packages=(xdg-desktop-portal-gnome chromium)
test_packages+=(fontconfig) # fc-list, fc-cache: bench/lifecycle/run.sh --dejavu-only

case "${1:-build}" in
  run) wanted=("${run_packages[@]}") ;;
  build) wanted=("${build_packages[@]}") ;;
  only) shift; wanted=("$@") ;; # the packages named (scripts/windows.sh's own)
  test) wanted=("${build_packages[@]}" "${test_packages[@]}" "${wayland_test_packages[@]}" "${bare_test_packages[@]}") ;;
  *) echo "usage: $0 run|build|test|only PACKAGE..." >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  # sudo -n: whether sudo lets this user in without asking, or would ask a
  # password, which it can only do on a terminal.
  if command -v sudo >/dev/null 2>&1 &&
     { sudo -n true 2>/dev/null || { [ -t 0 ] && sudo -n true 2>&1 | grep -q 'password is required'; }; }; then
    as_root=(sudo)
  else
    echo "deps.sh: these Debian packages are missing, and sudo is not there or cannot ask for a password:" >&2
    echo "  ${missing[*]}" >&2
    echo "Install them as root, then run this again:" >&2
    echo "  su -c 'apt-get update && apt-get install ${missing[*]}'" >&2
    exit 1
  fi
fi
echo "Installing: ${missing[*]}"
# Another install may hold dpkg's lock (two scripts started at once): wait for it.
lock_wait=(-o DPkg::Lock::Timeout=600)
"${as_root[@]}" apt-get "${lock_wait[@]}" update -qq
bare=() other=()
for package in "${missing[@]}"; do
  if [[ " ${bare_test_packages[*]} " == *" $package "* ]]; then bare+=("$package"); else other+=("$package"); fi
done
[ ${#other[@]} -eq 0 ] ||
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get "${lock_wait[@]}" install -y -qq "${other[@]}"
[ ${#bare[@]} -eq 0 ] ||
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${bare[@]}"
