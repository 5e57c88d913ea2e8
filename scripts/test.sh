#!/usr/bin/env bash
# The test command: installs what is missing, builds the Win32, host, sanitizer and fuzz builds, and runs
# every test layer (host, sanitizers, Win32 under Wine, the real stub driven under Xvfb, short fuzz runs)
# in one ctest run whose summary closes the output. Exits non-zero on any failure.
#
# usage: scripts/test.sh            (environment: SFX_BUILD_ROOT, the folder of the win32/, host/, asan/
#                                    and fuzz/ builds, default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
builds=$(realpath -m "${SFX_BUILD_ROOT:-build}")

bash scripts/setup.sh

# The builds are made by the README's own Builds commands, run as written, so that every test run proves
# them: build/win32 first (the host tools carry the stub's bytes), then build/host, build/asan, build/fuzz.
bash scripts/readme_builds.sh
for build in win32 host asan fuzz; do
  [ -f "$builds/$build/CTestTestfile.cmake" ] || { echo "the README's Builds commands made no $builds/$build" >&2; exit 1; }
done

# One ctest run over every build, so that one summary closes the output.
mkdir -p "$builds/all"
cat > "$builds/all/CTestTestfile.cmake" <<CTEST
subdirs("$builds/host" "$builds/asan" "$builds/win32" "$builds/fuzz")
CTEST

# The stub's windows need an X server.
exec xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir "$builds/all" --output-on-failure -j "$(nproc)"
