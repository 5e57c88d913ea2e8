#!/usr/bin/env bash
# Takes a screenshot of a combined file's main dialog under Wine, on a virtual desktop of its own (which
# draws the title bar) inside an X server of its own, and writes it, cropped to the dialog, as a PNG.
#
# usage: scripts/screenshot.sh COMBINED.exe OUTPUT.png [BUILD_DIR]   (BUILD_DIR: a Win32 build, build/win32)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
combined=$(realpath "$1")
output=$(realpath -m "$2")
build=$(realpath "${3:-$root/build/win32}")
driver="$build/tests/e2e/e2e_driver_gui.exe"
[ -x "$build/wine-run" ] && [ -f "$driver" ] || { echo "no Win32 build with the driver in $build" >&2; exit 1; }

# Wine draws the caption buttons with the Marlett font of fonts-wine, which this Wine build does not find in
# its data directory: the prefix gets a copy.
prefix=$(sed -n 's/^export WINEPREFIX=//p' "$build/wine-run")
"$build/wine-run" cmd /c exit >/dev/null 2>&1 || true  # makes the prefix on first use
if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ ! -f "$prefix/drive_c/windows/Fonts/marlett.ttf" ]; then
  cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
win() { echo "Z:${1//\//\\}"; }

# The driver starts the program on the desktop it runs on, waits for the main dialog, reports where it
# stands, and closes it once the shot is taken.
cat > "$work/script.txt" <<SCRIPT
start $(win "$combined") C:\\users\\Public
wait_main
rect
touch $(win "$work/ready")
wait_file $(win "$work/done") 60000
click main 2
wait_exit
SCRIPT

cat > "$work/inner.sh" <<INNER
set -euo pipefail
"$build/wine-run" explorer /desktop=Quillet,1024x768 "$(win "$driver")" "$(win "$work/script.txt")" \
  "$(win "$work/replies.txt")" &
desktop=\$!
for _ in \$(seq 600); do [ -f "$work/ready" ] && break; sleep 0.1; done
[ -f "$work/ready" ] || { echo "the main dialog did not appear" >&2; cat "$work/replies.txt" >&2 || true; kill \$desktop; exit 1; }
sleep 1  # let the dialog finish painting
xwd -root -silent > "$work/screen.xwd"
touch "$work/done"
for _ in \$(seq 300); do kill -0 \$desktop 2>/dev/null || break; sleep 0.1; done
kill \$desktop 2>/dev/null || true
INNER
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/inner.sh"

# Cropped to the dialog with a margin of the desktop around it.
read -r x y w h < <(python3 -c '
import json, sys
rect = next(json.loads(l) for l in open(sys.argv[1]) if l.startswith("{\"x\""))
print(rect["x"], rect["y"], rect["w"], rect["h"])' "$work/replies.txt")
margin=16
mkdir -p "$(dirname "$output")"
convert "xwd:$work/screen.xwd" -crop "$((w + 2 * margin))x$((h + 2 * margin))+$((x - margin))+$((y - margin))" \
  +repage "$output"
echo "$output"
