#!/usr/bin/env bash
# The inflate benchmark's anchor: libdeflate from the distribution's own source package, built -O2 as two
# static libraries, one for the host and one cross-built for i686 Windows (with the library's run-time
# dispatch of its CPU-specific code). Not part of the test setup: only the benchmark needs it.
#
#   bash tools/bench/setup_libdeflate.sh [DIR]     (DIR defaults to build-bench/libdeflate)
#
# Afterwards DIR/host/ and DIR/i686/ each hold libdeflate.a and libdeflate.h; configure the builds with
# -DLIBDEFLATE_ROOT=DIR/host (host) or -DLIBDEFLATE_ROOT=DIR/i686 (Win32) and inflate_bench links it.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
dir=${1:-$root/build-bench/libdeflate}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# apt-get source needs a deb-src line for the distribution's archive; Debian 12's image has none.
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "adding the deb-src line for bookworm"
  $sudo tee /etc/apt/sources.list.d/debian-src.sources > /dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  $sudo apt-get update -q
fi
command -v dpkg-source > /dev/null || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q dpkg-dev

cd "$dir"
source=$(ls -d libdeflate-*/ 2>/dev/null | head -n 1 || true)
if [ -z "$source" ]; then
  apt-get source -q libdeflate
  source=$(ls -d libdeflate-*/ | head -n 1)
fi
source=${source%/}
echo "source: $dir/$source"

# The library is plain C: every file of lib/ and lib/x86/ compiled and archived.
build() {  # name compiler archiver
  local name=$1 cc=$2 ar=$3
  rm -rf "$dir/$name" && mkdir -p "$dir/$name/obj"
  for c in "$dir/$source"/lib/*.c "$dir/$source"/lib/x86/*.c; do
    "$cc" -O2 -DNDEBUG -I"$dir/$source" -c "$c" -o "$dir/$name/obj/$(basename "${c%.c}").o"
  done
  "$ar" rcs "$dir/$name/libdeflate.a" "$dir/$name"/obj/*.o
  cp "$dir/$source/libdeflate.h" "$dir/$name/"
  echo "built $dir/$name/libdeflate.a"
}
build host gcc ar
build i686 i686-w64-mingw32-gcc i686-w64-mingw32-ar
