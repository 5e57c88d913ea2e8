#!/usr/bin/env bash
# Gets a working packer in one command: installs what is missing, builds the stub and sfxpack.exe in the
# Win32 build and sfxpack in the host build (only these targets, not the tests), and prints where they are.
# Then `cmake --install build/host --prefix ~/.local` puts sfxpack in ~/.local/bin.
#
# usage: scripts/build.sh [-j N]    N compile jobs at once (default: one for each processor)
#                                   (environment: SFX_BUILD_ROOT, the folder of the win32/ and host/
#                                    builds, default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
builds=$(realpath -m "${SFX_BUILD_ROOT:-build}")
jobs=$(nproc)
usage() {
  echo "usage: scripts/build.sh [-j N]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    -j) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    *) usage ;;
  esac
done
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "scripts/build.sh: -j takes a number of jobs, not '$jobs'" >&2; exit 2; }

bash scripts/setup.sh
cmake -S . -B "$builds/win32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$builds/win32" -j "$jobs" --target stub sfxpack
cmake -S . -B "$builds/host" -DSFX_STUB_FILE="$builds/win32/stub.exe" >/dev/null
cmake --build "$builds/host" -j "$jobs" --target sfxpack

echo "sfxpack:     $builds/host/tools/sfxpack/sfxpack"
echo "sfxpack.exe: $builds/win32/tools/sfxpack/sfxpack.exe (for Windows)"
echo "install:     cmake --install $(realpath --relative-to=. "$builds/host") --prefix ~/.local"
