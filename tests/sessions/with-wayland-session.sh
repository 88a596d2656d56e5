#!/usr/bin/env bash
# Runs a command on a headless Wayland desktop of its own (sway, KWin or mutter,
# one 1280x800 output, XWayland unless --no-xwayland), then stops it all.
#   with-wayland-session.sh --compositor sway|kwin|mutter [--layout us|fr] [--no-xwayland] [--portal[=gnome]]
#                           [--grant PROGRAM INTERFACE[,INTERFACE...]]... -- COMMAND [ARG...]
# --portal starts the desktop portal (xdg-desktop-portal) before COMMAND, and
# waits until it answers, with KDE's back-end (xdg-desktop-portal-kde) as the
# one that lends keyboards: KWin's own; on mutter it fails at once, so mutter's
# own remote-desktop service types there. --portal=gnome (mutter only) gives
# it GNOME's back-end instead (xdg-desktop-portal-gnome), whose consent dialog
# then opens, a GTK 4 window, at each remote-desktop session's start.
# Which back-ends the portal sees is chosen here, not by what is installed.
# --grant: on KWin, a desktop file names PROGRAM (its real path) with
# X-KDE-Wayland-Interfaces=INTERFACE,..., so KWin offers PROGRAM those
# restricted globals, as an installed program's own desktop file would; the
# other compositors restrict none of them, and the option changes nothing there.
# The desktop lives in private mount, network and PID namespaces: /tmp is a fresh
# tmpfs (so XWayland's sockets and locks never meet the machine's), with any
# folder under /tmp that the command names bound back in. It has its own
# XDG_RUNTIME_DIR, HOME and session bus. Everything in the session, the command
# too, runs in a user namespace of its own under the caller's uid, or, for root
# (CI), under the uid of nobody mapped onto root's, since sway refuses uid 0:
# it reads and writes what the caller may, a clone in a folder no other user
# can enter (/root, mode 0700) included, and no account is added to the machine.
# The command sees WAYLAND_DISPLAY, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS,
# XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP, GLYPHER_TEST_COMPOSITOR,
# GLYPHER_TEST_LAYOUT, GLYPHER_TEST_XWAYLAND (1 or 0), GLYPHER_TEST_COMPOSITOR_PID
# (for tests of the compositor going away), GLYPHER_SESSION_TOOL, HOME,
# XDG_CONFIG_HOME and TMPDIR (all private to the session) and, with XWayland, DISPLAY (and
# XAUTHORITY on mutter). Its exit status is this script's.
# sway needs GLYPHER_SESSION_PROBE (session-probe, built beside the tests) for
# the seat's keyboard, and mutter GLYPHER_MUTTER_PLUGIN (the test plugin):
# mutter alone never applies a keyboard layout.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
script="$here/$(basename "${BASH_SOURCE[0]}")"
original_args=("$@")

compositor=""
layout=us
xwayland=1
portal=0
grants=()
while [ $# -gt 0 ]; do
  case "$1" in
    --compositor) compositor="$2"; shift 2 ;;
    --layout) layout="$2"; shift 2 ;;
    --no-xwayland) xwayland=0; shift ;;
    --portal) portal=1; shift ;;
    --portal=kde) portal=1; shift ;;
    --portal=gnome) portal=gnome; shift ;;
    --grant)
      [ $# -ge 3 ] && [[ "$3" =~ ^[A-Za-z0-9_]+(,[A-Za-z0-9_]+)*$ ]] ||
        { echo "with-wayland-session.sh: --grant PROGRAM INTERFACE[,INTERFACE...]" >&2; exit 2; }
      grants+=("$2" "$3"); shift 3 ;;
    --) shift; break ;;
    *) echo "with-wayland-session.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
case "$compositor" in
  sway|kwin|mutter) ;;
  *) echo "usage: $0 --compositor sway|kwin|mutter [--layout us|fr] [--no-xwayland] [--portal[=gnome]] [--grant PROGRAM INTERFACES]... -- COMMAND [ARG...]" >&2; exit 2 ;;
esac
if [ "$portal" = gnome ] && [ "$compositor" != mutter ]; then
  echo "with-wayland-session.sh: --portal=gnome needs --compositor mutter" >&2
  exit 2
fi
if [ "$portal" = gnome ] && [ ! -x /usr/libexec/xdg-desktop-portal-gnome ]; then
  echo "with-wayland-session.sh: --portal=gnome needs xdg-desktop-portal-gnome (scripts/deps.sh test)" >&2
  exit 2
fi
[ $# -gt 0 ] || { echo "with-wayland-session.sh: no command given" >&2; exit 2; }
if [ "$compositor" = mutter ] && [ ! -r "${GLYPHER_MUTTER_PLUGIN:-}" ]; then
  echo "with-wayland-session.sh: set GLYPHER_MUTTER_PLUGIN to the test plugin (libglypher-mutter-test.so)" >&2
  exit 2
fi

# ---- Outside: enter the namespaces, then run this script again inside them. ----
if [ -z "${GLYPHER_WAYLAND_SESSION_INSIDE:-}" ]; then
  export GLYPHER_WAYLAND_SESSION_INSIDE=1
  # A user namespace gives the rights to mount; a second one, inside, puts the
  # caller back under their own uid. Root becomes nobody there (the kernel still
  # sees root's uid, so that its files stay its own), as sway refuses uid 0.
  if [ "$(id -u)" -eq 0 ]; then
    export GLYPHER_WAYLAND_SESSION_USERNS="$(id -u nobody):$(id -g nobody)"
  else
    export GLYPHER_WAYLAND_SESSION_USERNS="$(id -u):$(id -g)"
  fi
  unshare --user --map-root-user true 2>/dev/null ||
    { echo "with-wayland-session.sh: no user namespace can be made here: enable them (Debian: sysctl -w kernel.unprivileged_userns_clone=1; a container: allow unshare(CLONE_NEWUSER))" >&2; exit 2; }
  exec unshare --user --map-root-user --mount --net --pid --fork --kill-child --mount-proc --propagation private \
    "$script" "${original_args[@]}"
fi

# ---- Inside the namespaces, as root of the mount namespace: the mounts. ----
if [ "$GLYPHER_WAYLAND_SESSION_INSIDE" = 1 ]; then
  # Folders under /tmp that the command, its environment or this script name are
  # bound back into the fresh /tmp, through a handle on the old one.
  keep=()
  for value in "$PWD" "$here" "$@" $(env | sed -n 's/^[A-Za-z_][A-Za-z0-9_]*=\(\/tmp\/[^:]*\).*/\1/p'); do
    case "$value" in
      /tmp/?*) top="${value#/tmp/}"; top="${top%%/*}"; [ -e "/tmp/$top" ] && keep+=("$top") ;;
    esac
  done
  exec {old_tmp}</tmp
  mount -t tmpfs -o mode=1777,size=512m tmpfs /tmp
  for top in $(printf '%s\n' "${keep[@]}" | sort -u); do
    if [ -d "/proc/self/fd/$old_tmp/$top" ]; then mkdir -p "/tmp/$top"; else touch "/tmp/$top"; fi
    mount --no-canonicalize --bind "/proc/self/fd/$old_tmp/$top" "/tmp/$top"
  done
  exec {old_tmp}<&-
  ip link set lo up 2>/dev/null || true
  # Then the rest, and all it starts, in one user namespace under the caller's
  # uid: KWin reads its clients' /proc/PID/exe (to grant restricted globals),
  # which the kernel refuses across sibling user namespaces.
  export GLYPHER_WAYLAND_SESSION_INSIDE=2
  exec unshare --user --map-user="${GLYPHER_WAYLAND_SESSION_USERNS%:*}" --map-group="${GLYPHER_WAYLAND_SESSION_USERNS#*:}" -- \
    "$script" "${original_args[@]}"
fi

# ---- Inside, under the caller's uid: the desktop. ----
exec 3>&2  # the script's own messages, even from inside a silenced poll
cd "$PWD" 2>/dev/null || cd /

# As systemd-tmpfiles would on a real machine (KWin will not make it itself).
mkdir -m 1777 /tmp/.X11-unix /tmp/.ICE-unix

session=/tmp/glypher-session
mkdir -p "$session/run" "$session/home/.config" "$session/logs"
chmod 0700 "$session/run"

export XDG_RUNTIME_DIR="$session/run"
export HOME="$session/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_SESSION_TYPE=wayland
export GLYPHER_TEST_COMPOSITOR="$compositor"
export GLYPHER_TEST_LAYOUT="$layout"
export GLYPHER_TEST_XWAYLAND="$xwayland"
export GLYPHER_SESSION_TOOL="$here/session-tool.sh"
export WAYLAND_DISPLAY=wayland-glypher
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
export TMPDIR=/tmp
unset DISPLAY XAUTHORITY SWAYSOCK WAYLAND_SOCKET DESKTOP_SESSION SESSION_MANAGER
export NO_AT_BRIDGE=1
log="$session/logs"

pids=()
cleanup() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for _ in $(seq 40); do
    alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ $alive -eq 0 ] && break
    sleep 0.05
  done
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  if [ $status -ne 0 ] && [ -n "${GLYPHER_SESSION_VERBOSE:-}${session_failed:-}" ]; then
    for f in "$log"/*.log; do echo "---- $f" >&3; tail -n 40 "$f" >&3; done
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 143' TERM INT

start() {  # start LOGNAME COMMAND...: runs it as the session's user, in the background
  local name=$1; shift
  "$@" >"$log/$name.log" 2>&1 &
  pids+=($!)
}
fail() { session_failed=1; echo "with-wayland-session.sh: $*" >&3; exit 1; }
# poll SECONDS COMMAND...: true as soon as the command succeeds, false after SECONDS.
poll() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}
started=$(date +%s%N)

if [ "$portal" != 0 ]; then
  # The desktop portal (xdg-desktop-portal 1.16) reads its back-ends' .portal
  # files from XDG_DESKTOP_PORTAL_DIR (by default the system's folder). For
  # each interface it takes the first back-end whose UseIn names a desktop of
  # XDG_CURRENT_DESKTOP, and failing that any back-end that has it. On mutter
  # (GNOME) GNOME's back-end would thus win for remote desktops as soon as it
  # is installed: the session's own folder holds only the .portal files
  # chosen here, so that installing a back-end changes no test.
  #  - kde (--portal): GTK's back-end (UseIn=gnome, no remote desktop) and
  #    KDE's (UseIn=KDE). On KWin, KDE's lends the keyboard through KWin's fake
  #    input (its desktop file grants that); on mutter the portal falls back
  #    to it, D-Bus starts it, and it fails at once.
  #  - gnome (--portal=gnome): GNOME's back-end only, for remote desktops
  #    through mutter, after its consent dialog.
  portals="$session/portals"
  mkdir -p "$portals"
  if [ "$portal" = gnome ]; then
    cp /usr/share/xdg-desktop-portal/portals/gnome.portal "$portals/"
  else
    cp /usr/share/xdg-desktop-portal/portals/gtk.portal /usr/share/xdg-desktop-portal/portals/kde.portal "$portals/"
  fi
  # Before the bus starts: what D-Bus starts on demand (a portal asked for
  # before the script's own one took its name, KDE's back-end on mutter)
  # sees the same choice.
  export XDG_DESKTOP_PORTAL_DIR="$portals"
fi

start dbus dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS"
poll 10 test -S "$XDG_RUNTIME_DIR/bus" || fail "the session bus did not start"

case "$compositor" in
  sway)
    export XDG_CURRENT_DESKTOP=sway
    config="$session/sway.config"
    {
      echo "output HEADLESS-1 resolution 1280x800 position 0 0 scale 1"
      echo "seat * fallback true"
      echo "input * xkb_layout $layout"
      if [ $xwayland -eq 1 ]; then echo "xwayland enable"; else echo "xwayland disable"; fi
    } >"$config"
    # sway names its socket itself (wayland-1 in this private runtime folder).
    unset WAYLAND_DISPLAY
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman XKB_DEFAULT_LAYOUT="$layout" \
      start sway sway -c "$config"
    ;;
  kwin)
    export XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5
    printf '[Layout]\nLayoutList=%s\nUse=true\n' "$layout" >"$XDG_CONFIG_HOME/kxkbrc"
    # KWin offers fake input, and its screenshots, only to programs that a
    # desktop file names: session-probe is the tests' one.
    if [ -n "${GLYPHER_SESSION_PROBE:-}" ]; then
      mkdir -p "$HOME/.local/share/applications"
      printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Glypher session probe' 'NoDisplay=true' \
        "Exec=$(readlink -f "$GLYPHER_SESSION_PROBE")" \
        'X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input' \
        'X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2' \
        >"$HOME/.local/share/applications/glypher-session-probe.desktop"
    fi
    for ((i = 0; i < ${#grants[@]}; i += 2)); do
      program=$(readlink -f "${grants[i]}") || fail "--grant: no program ${grants[i]}"
      mkdir -p "$HOME/.local/share/applications"
      printf '%s\n' '[Desktop Entry]' 'Type=Application' "Name=Glypher test grant $((i / 2 + 1))" 'NoDisplay=true' \
        "Exec=$program" "X-KDE-Wayland-Interfaces=${grants[i + 1]}" \
        >"$HOME/.local/share/applications/glypher-test-grant-$((i / 2 + 1)).desktop"
    done
    # Debian's binary carries a file capability that exec refuses here; a plain
    # copy has none (KWin only checks that its name ends in kwin_wayland).
    mkdir -p "$session/kwin"
    cp /usr/bin/kwin_wayland "$session/kwin/kwin_wayland"
    kwin_options=(--virtual --width 1280 --height 800 --socket "$WAYLAND_DISPLAY" --no-lockscreen --no-global-shortcuts)
    [ $xwayland -eq 1 ] && kwin_options+=(--xwayland)
    kbuildsycoca5 --noincremental >"$log/kbuildsycoca5.log" 2>&1 || fail "kbuildsycoca5 failed"
    # Scripts' print() lands in KWin's log, where session-tool.sh reads it.
    QT_LOGGING_RULES="kwin_scripting.debug=true" KWIN_COMPOSE=O2 XKB_DEFAULT_LAYOUT="$layout" start kwin "$session/kwin/kwin_wayland" "${kwin_options[@]}"
    ;;
  mutter)
    export XDG_CURRENT_DESKTOP=GNOME
    mutter_options=(--headless --wayland --virtual-monitor 1280x800 --wayland-display "$WAYLAND_DISPLAY" --sm-disable
                    --mutter-plugin="$GLYPHER_MUTTER_PLUGIN")
    [ $xwayland -eq 1 ] || mutter_options+=(--no-x11)
    GLYPHER_MUTTER_LAYOUT="$layout" start mutter mutter "${mutter_options[@]}"
    ;;
esac
compositor_pid=${pids[-1]}
export GLYPHER_TEST_COMPOSITOR_PID=$compositor_pid

wayland_socket() {
  alive
  [ "$compositor" != sway ] || WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && compgen -G 'wayland-[0-9]' | head -n 1)
  [ -n "${WAYLAND_DISPLAY:-}" ] && [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]
}
alive() { kill -0 "$compositor_pid" 2>/dev/null || fail "$compositor stopped at its start"; }
wayland_ready() { alive && wayland-info; }
poll 20 wayland_socket || fail "$compositor made no Wayland socket"
export WAYLAND_DISPLAY
poll 20 wayland_ready || fail "$compositor did not answer on $WAYLAND_DISPLAY"
if [ "$compositor" = sway ]; then
  # sway's headless seat has no keyboard and no pointer: give it both, the
  # keyboard of the layout, as a person's would be, before XWayland starts.
  start seat-devices "${GLYPHER_SESSION_PROBE:?set GLYPHER_SESSION_PROBE to the session-probe program}" seat-devices "$layout"
  seat_keyboard_ready() { alive && [ "$("$GLYPHER_SESSION_PROBE" layout)" = "$layout" ]; }
  poll 10 seat_keyboard_ready || fail "the seat's keyboard did not get the $layout layout"
  SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" | head -n 1)
  export SWAYSOCK
fi

if [ $xwayland -eq 1 ]; then
  x_socket() { compgen -G '/tmp/.X11-unix/X*' >/dev/null; }
  poll 20 x_socket || fail "$compositor started no XWayland"
  socket=$(compgen -G '/tmp/.X11-unix/X*' | head -n 1)
  export DISPLAY=":${socket##*/X}"
  if [ "$compositor" = mutter ]; then
    # mutter opens two: the public one for clients, one for its own services.
    public=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$log/mutter.log" | head -n 1)
    [ -z "$public" ] || DISPLAY=$public
  fi
  if [ "$compositor" = mutter ]; then
    mutter_auth() { compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" >/dev/null; }
    poll 20 mutter_auth || fail "mutter wrote no XWayland authority file"
    XAUTHORITY=$(compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" | head -n 1)
    export XAUTHORITY
  fi
  x_ready() { alive && xprop -root _XKB_RULES_NAMES; }
  poll 20 x_ready || fail "XWayland did not answer on $DISPLAY"
fi
if [ "$portal" != 0 ]; then
  # Whether a program the script started has taken its name yet: a call to
  # it before that would have D-Bus start a second one, which the
  # script would not stop and whose environment is the bus's.
  has_owner() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
  }
  if [ "$compositor" = kwin ]; then
    QT_QPA_PLATFORM=wayland start xdg-desktop-portal-kde /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde
  fi
  if [ "$portal" = gnome ]; then
    # GNOME's back-end, a GTK 4 program: its dialogs are Wayland windows on
    # mutter. GSK_RENDERER=cairo: here (no GPU) GTK 4 opens no OpenGL and
    # draws with cairo anyway; on a machine where it could, it draws the same.
    # GSETTINGS_BACKEND=memory: it reads GNOME's settings, which no dconf
    # holds in this session.
    GDK_BACKEND=wayland GSK_RENDERER=cairo GSETTINGS_BACKEND=memory \
      start xdg-desktop-portal-gnome /usr/libexec/xdg-desktop-portal-gnome
    gnome_ready() {
      alive && has_owner org.freedesktop.impl.portal.desktop.gnome &&
        gdbus introspect --session --dest org.freedesktop.impl.portal.desktop.gnome \
        --object-path /org/freedesktop/portal/desktop | grep -q org.freedesktop.impl.portal.RemoteDesktop
    }
    poll 20 gnome_ready || fail "xdg-desktop-portal-gnome did not answer"
  fi
  start xdg-desktop-portal /usr/libexec/xdg-desktop-portal
  portal_ready() {
    alive && has_owner org.freedesktop.portal.Desktop && gdbus call --session --dest org.freedesktop.portal.Desktop \
      --object-path /org/freedesktop/portal/desktop --method org.freedesktop.DBus.Properties.Get \
      org.freedesktop.portal.Settings version
  }
  poll 20 portal_ready || fail "xdg-desktop-portal did not answer"
fi
echo "with-wayland-session.sh: $compositor ready in $((($(date +%s%N) - started) / 1000000)) ms" >&3

unset GLYPHER_WAYLAND_SESSION_INSIDE GLYPHER_WAYLAND_SESSION_USERNS
set +e
"$@"
status=$?
set -e
exit $status
