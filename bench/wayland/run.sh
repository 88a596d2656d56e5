#!/usr/bin/env bash
# The tool on headless sway, KWin and mutter (tests/sessions/with-wayland-session.sh)
# beside the Xvfb + openbox desktop (with-x11-session.sh), as Markdown:
#   bench/wayland/run.sh [BUILD_DIR] [RUNS]   (default build/default, 10)
# Per desktop and window platform: start to splash first paint (lifecycle-bench,
# inside the process), and with the real glypher from outside (measure.py):
# start to splash listed by the compositor, a click on "Ajouter vagues" to a
# native client reading the result (wl-paste; xclip on X11), the close request
# to the process gone, peak memory, and the result still there after the close.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build/default}")
runs=${2:-10}
cmake --build "$build" --target glypher lifecycle-bench glypher-clipboard-keeper glypher-wayland-clipboard-keeper \
  session-probe glypher-mutter-test output-size-shim x11-probe >/dev/null
keeper=$build/libexec/glypher/glypher-clipboard-keeper
export GLYPHER_SESSION_PROBE=$build/tests/session-probe GLYPHER_MUTTER_PLUGIN=$build/tests/libglypher-mutter-test.so
export GLYPHER_OUTPUT_SIZE_SHIM=$build/tests/liboutput-size-shim.so GLYPHER_X11_PROBE=$build/tests/x11-probe
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
chmod 755 "$out"
python=/usr/bin/python3

# desktop platform-label QT_QPA_PLATFORM-or-empty measure-mode session-command...
measure() {
  local desktop=$1 label=$2 platform=$3 mode=$4
  shift 4
  local file=$out/$desktop-$label
  env ${platform:+QT_QPA_PLATFORM=$platform} "$@" -- "$build/bench/lifecycle/lifecycle-bench" "$keeper" "$runs" \
    >"$file.lifecycle" 2>/dev/null || true
  if [ "$desktop" = x11 ]; then
    "$@" -- "$python" bench/wayland/measure.py --x11 "$build/bin/glypher" "$mode" "$runs" >"$file.outside" 2>/dev/null || true
  else
    "$@" -- "$python" bench/wayland/measure.py "$build/bin/glypher" "$mode" "$runs" >"$file.outside" 2>/dev/null || true
  fi
  echo "$desktop $label" >>"$out/order"
}

measure x11 xcb xcb auto env QT_QPA_PLATFORM=xcb tests/sessions/with-x11-session.sh
for compositor in sway kwin mutter; do
  session=(tests/sessions/with-wayland-session.sh --compositor "$compositor")
  if [ "$compositor" = mutter ]; then picked=xwayland other=native other_qpa=wayland; else picked=native other=xwayland other_qpa=xcb; fi
  measure "$compositor" "$picked (picked)" "" auto "${session[@]}"
  measure "$compositor" "$other (forced)" "$other_qpa" "$other" "${session[@]}"
done
measure mutter "native, no XWayland (picked)" "" auto tests/sessions/with-wayland-session.sh --compositor mutter --no-xwayland

"$python" - "$out" <<'PY'
import json, re, statistics, sys
out = sys.argv[1]
def lifecycle(path, figure):
    try:
        for line in open(path):
            if line.startswith("| " + figure + " |"):
                return line.split("|")[2].strip()
    except OSError:
        pass
    return "-"
def outside(path):
    runs, tools = [], {}
    try:
        for line in open(path):
            data = json.loads(line)
            if "tools" in data:
                tools = data["tools"]
            elif "error" not in data:
                runs.append(data)
    except (OSError, ValueError):
        pass
    def med(key, unit, digits=0):
        values = [r[key] for r in runs if r.get(key) is not None]
        if not values:
            return "-"
        return f"{statistics.median(values):.{digits}f} {unit} ({min(values):.{digits}f}-{max(values):.{digits}f})"
    kept = sum(r.get("kept_after_close", 0) for r in runs)
    return med, kept, len(runs), tools
print("| Desktop | Windows | Start to splash first paint | Start to splash listed | Click to readable by a native client | Close to process gone | Peak RSS | Kept after close |")
print("|---|---|---|---|---|---|---|---|")
notes = []
for line in open(out + "/order"):
    desktop, label = line.strip().split(" ", 1)
    base = f"{out}/{desktop}-{label}"
    med, kept, n, tools = outside(base + ".outside")
    name = {"x11": "X11 (Xvfb, openbox)", "sway": "sway 1.7", "kwin": "KWin 5.27", "mutter": "mutter 43"}[desktop]
    print(f"| {name} | {label} | {lifecycle(base + '.lifecycle', 'Tool: start to splash first paint')} | "
          f"{med('start_to_splash_listed_ms', 'ms')} | {med('click_to_readable_ms', 'ms', 1)} | "
          f"{med('close_to_gone_ms', 'ms')} | {med('peak_rss_mib', 'MiB', 1)} | {kept} of {n} |")
    if tools:
        notes.append(f"{name}, {label}: one read of an unchanged clipboard {tools.get('tool_read_ms', 0):.1f} ms"
                     + (f", the close tool alone {tools['tool_close_ms']:.0f} ms" if "tool_close_ms" in tools else ""))
print()
print("Costs of the measuring tools, inside the figures above: " + "; ".join(notes) + ".")
PY
