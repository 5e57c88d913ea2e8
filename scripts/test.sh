#!/usr/bin/env bash
# The test command: installs what is missing, builds the host, sanitizer and Win32 builds, and runs every
# test layer (host, sanitizers, Win32 under Wine, the real stub driven under Xvfb, short fuzz runs) in one
# ctest run whose summary closes the output. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

bash scripts/setup.sh

cmake -S . -B build/host -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake -S . -B build/asan -DSFX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
for build in host asan win32; do
  cmake --build "build/$build" -j "$jobs"
done

# One ctest run over the three builds, so that one summary closes the output.
mkdir -p build/all
cat > build/all/CTestTestfile.cmake <<CTEST
subdirs("$root/build/host" "$root/build/asan" "$root/build/win32")
CTEST

# Windows programs with windows need an X server.
display_log=$(mktemp)
xvfb-run -a -s "-screen 0 1024x768x24" true 2>/dev/null || true
exec xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir build/all --output-on-failure -j "$jobs"
