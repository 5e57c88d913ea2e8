#!/usr/bin/env bash
# The main job in one command: installs what is missing, builds the stub and the packer, packs the sample
# folder samples/ into a self-extracting archive, checks it, and opens it under Wine: on your display when
# there is one, otherwise in an X server of its own, where it saves a screenshot of the main dialog and
# prints its path.
#
# usage: scripts/demo.sh            (environment: SFX_BUILD_DIR, the Win32 build, default build/win32)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$(realpath -m "${SFX_BUILD_DIR:-build/win32}")

bash scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build" -j "$(nproc)" --target stub sfxpack e2e_driver_gui

# The packer of the same build, sfxpack.exe, under Wine: it packs the folder's contents (samples/. puts them
# at the top), checks the written file as the stub reads it, and the test shows that check once more.
combined="$build/demo/quillet-sample.exe"
mkdir -p "$build/demo"
win() { echo "Z:${1//\//\\}"; }
sfxpack() { "$build/wine-run" "$build/tools/sfxpack/sfxpack.exe" "$@"; }
sfxpack create "$(win "$combined")" samples/.
sfxpack test "$(win "$combined")" | tail -n 1
echo "combined file: $combined"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "opening it on $DISPLAY; it extracts into $build/demo unless you choose another directory"
  cd "$build/demo"
  "$build/wine-run" "$combined"
else
  shot="$build/demo/main-dialog.png"
  bash scripts/screenshot.sh "$combined" "$shot" "$build" >/dev/null 2>&1
  echo "no display: the main dialog was opened under Xvfb; screenshot: $shot"
fi
