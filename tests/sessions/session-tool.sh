#!/usr/bin/env bash
# What tests do on a desktop of with-wayland-session.sh, the same on every
# compositor ($GLYPHER_TEST_COMPOSITOR picks the way):
#   session-tool.sh screenshot FILE.png   the whole output
#   session-tool.sh windows               one line per toplevel window on the screen (not
#                                         minimised), tab-separated:
#       kind(native|xwayland) x y width height frame_x frame_y frame_width frame_height app title
#       (x y width height: the client's own area; frame_*: with the compositor's decoration)
#   session-tool.sh focused               the line of the window with the keyboard focus, if any
#   session-tool.sh layout [--x11]        the keyboard layout in force (us, fr, ...), as
#                                         Wayland clients (or, with --x11, X clients) get it
#   session-tool.sh close TITLE           asks the windows of exactly that title to close, as their
#                                         close button would (fails when there is none)
#   session-tool.sh move X Y | click X Y [left|right|middle] | key COMBO...
#                                         pointer and keys through the compositor (ctrl+v, Return, a)
# Needs GLYPHER_SESSION_PROBE (the session-probe program built beside the tests).
set -euo pipefail

probe="${GLYPHER_SESSION_PROBE:?set GLYPHER_SESSION_PROBE to the session-probe program}"
compositor="${GLYPHER_TEST_COMPOSITOR:?run inside with-wayland-session.sh}"
command="${1:-}"
shift || true

# Asks the mutter test plugin (it lives inside mutter) over the session bus.
mutter_plugin() {
  gdbus call --session --dest org.glypher.MutterTest --object-path /org/glypher/MutterTest \
    --method "org.glypher.MutterTest.$1" "${@:2}"
}

# KWin scripts print through KWin's log; each run ends with a line of its own.
kwin_script() {
  local body=$1 marker="glypher-$$-$RANDOM"
  local file
  file=$(mktemp --suffix=.js)
  printf '%s\nprint("%s-end");\n' "${body//@MARK@/$marker}" "$marker" >"$file"
  dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.loadScript string:"$file" string:"$marker" >/dev/null
  dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start >/dev/null
  local log=/tmp/glypher-session/logs/kwin.log
  for _ in $(seq 200); do
    grep -q "$marker-end" "$log" && break
    sleep 0.05
  done
  dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.unloadScript string:"$marker" >/dev/null
  rm -f "$file"
  grep -q "$marker-end" "$log" || { echo "session-tool.sh: the KWin script gave no answer" >&2; return 1; }
  sed -n "s/.*$marker: \(.*\)/\1/p" "$log" | sed 's/"$//'
}

# One line per toplevel: focused (1 or 0), then the fields of "windows".
list_windows() {
    case "$compositor" in
      sway)
        swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("type") in ("con", "floating_con") and (node.get("app_id") is not None or node.get("window") is not None):
        r, w = node["rect"], node["window_rect"]
        kind = "xwayland" if node.get("shell") == "xwayland" else "native"
        app = node.get("app_id") or (node.get("window_properties") or {}).get("class") or ""
        # sway puts the title bar outside rect: deco_rect sits above it.
        d = node.get("deco_rect") or {"height": 0}
        fields = [1 if node.get("focused") else 0, kind, r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"],
                  r["x"], r["y"] - d["height"], r["width"], r["height"] + d["height"], app.replace("\t", " "), (node.get("name") or "").replace("\t", " ")]
        print("\t".join(str(f) for f in fields))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
        ;;
      kwin)
        # KWin 5.27 scripts see the frame only. The client area of an X window
        # is read from XWayland itself; that of a Wayland window with KWin's
        # title bar is its buffer, and a window that draws its own is its frame.
        kwin_script '
for (const w of workspace.clientList()) {
  if (!w.normalWindow && !w.dialog && !w.splash && !w.utility) continue;
  if (w.minimized) continue;
  const f = w.frameGeometry, b = w.bufferGeometry, c = w.noBorder ? f : b;
  print("@MARK@: " + [w.active ? 1 : 0, w.windowId ? w.windowId : 0, Math.round(c.x), Math.round(c.y), Math.round(c.width),
         Math.round(c.height), Math.round(f.x), Math.round(f.y), Math.round(f.width), Math.round(f.height),
         String(w.resourceClass), String(w.caption)].join("\t"));
}' | while IFS=$'\t' read -r focused window x y width height rest; do
          kind=native
          if [ "$window" != 0 ]; then
            kind=xwayland
            info=$(xwininfo -id "$window" 2>/dev/null || true)
            x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
            y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
            width=$(sed -n 's/^ *Width: *//p' <<<"$info")
            height=$(sed -n 's/^ *Height: *//p' <<<"$info")
          fi
          printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$focused" "$kind" "$x" "$y" "$width" "$height" "$rest"
        done
        ;;
      mutter)
        mutter_plugin ListWindows | python3 -c '
import ast, sys
text = sys.stdin.read().strip()
print(ast.literal_eval(text)[0], end="")'
        ;;
    esac
}

case "$command" in
  screenshot)
    file="${1:?screenshot FILE.png}"
    case "$compositor" in
      sway) grim "$file" ;;
      kwin) "$probe" kwin-screenshot "$file" ;;
      mutter) mutter_plugin Screenshot "$file" >/dev/null ;;
    esac
    ;;
  windows)
    list_windows | cut -f 2-
    ;;
  focused)
    list_windows | awk -F '\t' '$1 == 1' | cut -f 2-
    ;;
  layout)
    if [ "${1:-}" = --x11 ]; then "$probe" x11-layout; else "$probe" layout; fi
    ;;
  close)
    title="${1:?close TITLE}"
    case "$compositor" in
      sway)
        # sway's criteria are regular expressions: the title is quoted as one.
        pattern="^$(sed 's/[][\\.^$*+?(){}|]/\\&/g' <<<"$title")\$"
        swaymsg "[title=\"$pattern\"] kill" >/dev/null
        ;;
      kwin)
        answer=$(kwin_script "
let closed = 0;
for (const w of workspace.clientList()) if (w.caption === $(python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$title")) { w.closeWindow(); closed++; }
print(\"@MARK@: \" + closed);")
        [ "${answer:-0}" -gt 0 ]
        ;;
      mutter)
        answer=$(mutter_plugin Close "$title")
        [ "$answer" != "(uint32 0,)" ]
        ;;
    esac
    ;;
  move|click|key)
    "$probe" "$command" "$@"
    ;;
  *)
    sed -n '2,15p' "$0" >&2
    exit 2
    ;;
esac
