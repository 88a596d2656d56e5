#!/usr/bin/env bash
# Installs the Debian 12 packages that a build or a test run needs, and only
# those that are missing, so running it again changes nothing.
#   scripts/deps.sh build   compilers, CMake, Qt 6, Xlib/XTest, GoogleTest, Google Benchmark
#   scripts/deps.sh test    build + clang/libFuzzer + the X11 test desktop (Xvfb, openbox,
#                           xfce4-clipman, xclip, wmctrl, xdotool, xterm, setxkbmap) + packaging checks
#                           + the Wayland test desktops (sway, KWin, mutter, XWayland, grim, wl-clipboard, foot)
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config file
  qt6-base-dev qt6-wayland libx11-dev libxtst-dev libxi-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core
  # the Wayland clipboard keeper: libwayland-client and wayland-scanner
  libwayland-dev libwayland-bin
  # the Wayland typist: keymaps for the text (xkbcommon) and its protocol code
  libxkbcommon-dev wayland-protocols
  # KDE Plasma's protocols (its key states, its window list)
  plasma-wayland-protocols
)
test_packages=(
  clang-14 libclang-rt-14-dev
  xvfb xauth openbox xfce4-clipman dbus-x11 xclip wmctrl xdotool xterm
  # the clipboard watcher follows CLIPBOARD's owner through XFixes
  libxfixes-dev
  x11-xkb-utils x11-utils x11-xserver-utils x11-apps imagemagick
  appstream desktop-file-utils dpkg-dev python3
  # the accessibility test reads the window as a screen reader does
  at-spi2-core python3-pyatspi dbus-daemon
  # the Wayland clipboard keeper's tests on real headless compositors
  wl-clipboard wayland-utils sway kwin-wayland mutter strace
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
)
# Installed without their recommendations: GNOME's portal back-end (its consent
# dialog on mutter) recommends the whole of GNOME Shell, which the tests never run.
bare_test_packages=(xdg-desktop-portal-gnome)
test_packages+=(fontconfig) # fc-list, fc-cache: bench/lifecycle/run.sh --dejavu-only

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}" "${wayland_test_packages[@]}" "${bare_test_packages[@]}") ;;
  *) echo "usage: $0 build|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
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
