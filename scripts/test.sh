#!/usr/bin/env bash
# The test command: installs what is missing, builds the Win32, host, sanitizer and fuzz builds, and runs
# every test layer (host, sanitizers, Win32 under Wine, the real stub driven under Xvfb, short fuzz runs)
# in one ctest run whose summary closes the output. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

bash scripts/setup.sh

# The Win32 build comes first: the host tools carry the stub's bytes.
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build build/win32 -j "$jobs"
stub="-DSFX_STUB_FILE=$root/build/win32/stub.exe"
cmake -S . -B build/host -DCMAKE_BUILD_TYPE=RelWithDebInfo "$stub" >/dev/null
cmake -S . -B build/asan -DSFX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ "$stub" >/dev/null
cmake -S . -B build/fuzz -DSFX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ "$stub" >/dev/null
for build in host asan fuzz; do
  cmake --build "build/$build" -j "$jobs"
done

# One ctest run over every build, so that one summary closes the output.
mkdir -p build/all
cat > build/all/CTestTestfile.cmake <<CTEST
subdirs("$root/build/host" "$root/build/asan" "$root/build/win32" "$root/build/fuzz")
CTEST

# The stub's windows need an X server.
exec xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir build/all --output-on-failure -j "$jobs"
