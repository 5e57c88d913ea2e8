#!/usr/bin/env bash
# The main job in one command: installs what is missing, builds the stub and the packer (scripts/build.sh),
# packs the sample folder samples/ into a self-extracting archive with sfxpack, checks it, and opens it
# under Wine: on your display when there is one, otherwise in an X server of its own, where it saves a
# screenshot of the main dialog and prints its path.
#
# usage: scripts/demo.sh            (environment: SFX_BUILD_ROOT, the folder of the win32/ and host/
#                                    builds, default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
builds=$(realpath -m "${SFX_BUILD_ROOT:-build}")
export SFX_BUILD_ROOT=$builds
win32="$builds/win32"

bash scripts/build.sh
# The driver that scripts/screenshot.sh starts the combined file with, on a virtual desktop.
cmake --build "$win32" -j "$(nproc)" --target e2e_driver_gui

# The packer packs the folder's contents (samples/. puts them at the top) and checks the written file as
# the stub reads it before it keeps it; the test shows that check once more.
combined="$win32/demo/quillet-sample.exe"
mkdir -p "$win32/demo"
sfxpack="$builds/host/tools/sfxpack/sfxpack"
"$sfxpack" create "$combined" samples/.
"$sfxpack" test "$combined" | tail -n 1
echo "combined file: $combined"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "opening it on $DISPLAY; it extracts into $win32/demo unless you choose another directory"
  cd "$win32/demo"
  "$win32/wine-run" "$combined"
else
  shot="$win32/demo/main-dialog.png"
  bash scripts/screenshot.sh "$combined" "$shot" "$win32" >/dev/null 2>&1
  echo "no display: the main dialog was opened under Xvfb; screenshot: $shot"
fi
