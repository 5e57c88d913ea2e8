#!/usr/bin/env bash
# The main job in one command: installs what is missing, builds the stub, makes a self-extracting archive
# from the sample folder samples/ and opens it under Wine: on your display when there is one, otherwise in
# an X server of its own, where it saves a screenshot of the main dialog and prints its path.
#
# usage: scripts/demo.sh            (environment: SFX_BUILD_DIR, the Win32 build, default build/win32)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$(realpath -m "${SFX_BUILD_DIR:-build/win32}")

bash scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build" -j "$(nproc)" --target stub e2e_driver_gui

# Until the packer exists: the stub followed by a ZIP of the folder, written by Python's zipfile.
combined="$build/demo/quillet-sample.exe"
python3 scripts/combine_folder.py "$build/stub.exe" samples "$combined" >/dev/null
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
