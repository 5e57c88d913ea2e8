#!/usr/bin/env bash
# Checks of the built stub file: its exact length, the DLLs it imports, and that a second clean build from
# the same tree gives the same bytes.
set -euo pipefail
mode=$1 stub=$2
case "$mode" in
  size)
    length=$3  # StubLength of archive/archive.h, which the build passes
    size=$(stat -c %s "$stub")
    [ "$size" -eq "$length" ] || { echo "stub is $size bytes, expected $length"; exit 1; }
    file -b "$stub" | grep -q 'PE32 executable (GUI) Intel 80386' || { echo "not a PE32 GUI i386 file: $(file -b "$stub")"; exit 1; }
    echo "stub is $length bytes";;
  imports)
    dlls=$(i686-w64-mingw32-objdump -p "$stub" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    echo "imports: $(echo $dlls)"
    [ -n "$dlls" ] || { echo "no import table found"; exit 1; }
    for dll in $dlls; do
      case "$dll" in
        # Windows' known DLLs, which it loads from its own folder whatever lies beside the program; any other
        # (comctl32, mpr) is loaded at run time by its full path (ui/system_dlls.h).
        kernel32.dll|user32.dll|gdi32.dll|shell32.dll) ;;
        *) echo "unexpected import: $dll (not a known DLL: a DLL of that name beside the file would run)"; exit 1;;
      esac
    done;;
  reproducible)
    source_dir=$3 toolchain=$4
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cmake -S "$source_dir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" >/dev/null
    cmake --build "$work/build" --target stub -j 2 >/dev/null
    cmp "$stub" "$work/build/stub.exe" && echo "a second clean build gives the same bytes";;
  *) echo "unknown check $mode"; exit 2;;
esac
