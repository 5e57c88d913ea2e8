#!/usr/bin/env bash
# Takes a screenshot of a combined file under Wine, on a virtual desktop of its own (which draws the title
# bars) inside an X server of its own, and writes it, cropped to the window, as a PNG: the main dialog, or
# with --chooser the directory chooser ("..." in the main dialog) with the caret on a directory entry of the
# focused list; with a second output also the chooser after Tab has taken the focus off the list. With
# --dpi N the display is set to N dots per inch (Wine's LogPixels: 96 is 100%, 120 is 125%, 144 is 150%),
# in a Wine prefix of the build's kept for the screenshots, so that no test in the build's own prefix
# meets that scale.
#
# usage: scripts/screenshot.sh [--dpi N] [--chooser] COMBINED.exe OUTPUT.png [BUILD_DIR [UNFOCUSED.png]]
#        (BUILD_DIR: a Win32 build, build/win32)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dpi=
if [ "${1:-}" = "--dpi" ]; then dpi=$2; shift 2; fi
mode=main
if [ "${1:-}" = "--chooser" ]; then mode=chooser; shift; fi
combined=$(realpath "$1")
output=$(realpath -m "$2")
build=$(realpath "${3:-$root/build/win32}")
unfocused=${4:+$(realpath -m "$4")}
driver="$build/tests/e2e/e2e_driver_gui.exe"
[ -x "$build/wine-run" ] && [ -f "$driver" ] || { echo "no Win32 build with the driver in $build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
win() { echo "Z:${1//\//\\}"; }

run="$build/wine-run"
if [ -n "$dpi" ]; then
  sed "s|^export WINEPREFIX=.*|export WINEPREFIX=$build/wine-prefix-screenshots|" "$build/wine-run" > "$work/wine-run"
  chmod +x "$work/wine-run"
  run="$work/wine-run"
  "$run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  (export WINEPREFIX="$build/wine-prefix-screenshots"; wineserver -w)  # the value is read when Wine starts
fi

# Wine draws the caption buttons with the Marlett font of fonts-wine, which this Wine build does not find in
# its data directory: the prefix gets a copy.
prefix=$(sed -n 's/^export WINEPREFIX=//p' "$run")
"$run" cmd /c exit >/dev/null 2>&1 || true  # makes the prefix on first use
if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ ! -f "$prefix/drive_c/windows/Fonts/marlett.ttf" ]; then
  cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
fi

# The driver starts the program on the desktop it runs on (in the prefix's C:\users\Public, which has a few
# subdirectories for the chooser to list), reports where the window stands, and hands over to the shell at
# each shot through the files readyN and doneN.
{
  echo "start $(win "$combined") C:\\users\\Public"
  echo "wait_main"
  if [ "$mode" = chooser ]; then
    shots=2
    printf '%s\n' "postbutton main 775" "wait_dialog Select extract directory" "dirline 2" "rect dialog"
    printf '%s\n' "touch $(win "$work/ready1")" "wait_file $(win "$work/done1") 60000" "key tab"
    printf '%s\n' "touch $(win "$work/ready2")" "wait_file $(win "$work/done2") 60000" "press 2"
  else
    shots=1
    printf '%s\n' "rect" "touch $(win "$work/ready1")" "wait_file $(win "$work/done1") 60000"
  fi
  printf '%s\n' "click main 2" "wait_exit"
} > "$work/script.txt"

cat > "$work/inner.sh" <<INNER
set -euo pipefail
"$run" explorer /desktop=Quillet,1024x768 "$(win "$driver")" "$(win "$work/script.txt")" \
  "$(win "$work/replies.txt")" &
desktop=\$!
for shot in \$(seq $shots); do
  for _ in \$(seq 600); do [ -f "$work/ready\$shot" ] && break; sleep 0.1; done
  [ -f "$work/ready\$shot" ] || { echo "the window did not appear" >&2; cat "$work/replies.txt" >&2 || true; kill \$desktop; exit 1; }
  sleep 3  # let the window finish painting
  # xwd reads a modal dialog's window as black here (it is a window of its own on the desktop); import does not.
  import -window root "$work/screen\$shot.png"
  touch "$work/done\$shot"
done
for _ in \$(seq 300); do kill -0 \$desktop 2>/dev/null || break; sleep 0.1; done
kill \$desktop 2>/dev/null || true
INNER
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/inner.sh"

# Cropped to the window with a margin of the desktop around it.
read -r x y w h < <(python3 -c '
import json, sys
rect = next(json.loads(l) for l in open(sys.argv[1]) if l.startswith("{\"x\""))
print(rect["x"], rect["y"], rect["w"], rect["h"])' "$work/replies.txt")
margin=16
crop="$((w + 2 * margin))x$((h + 2 * margin))+$((x - margin))+$((y - margin))"
mkdir -p "$(dirname "$output")"
convert "$work/screen1.png" -crop "$crop" +repage "$output"
echo "$output"
if [ -n "$unfocused" ] && [ "$mode" = chooser ]; then
  mkdir -p "$(dirname "$unfocused")"
  convert "$work/screen2.png" -crop "$crop" +repage "$unfocused"
  echo "$unfocused"
fi
