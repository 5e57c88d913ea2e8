#!/usr/bin/env bash
# Runs the commands of the README's Builds section as they are written there, from the top of the tree,
# one after the other: the indented lines of that section, each of which must be a cmake command.
# scripts/test.sh builds through this script, so that every test run also proves those commands.
#
# usage: scripts/readme_builds.sh [--list]     (--list prints the commands and runs nothing)
#                                              (environment: SFX_BUILD_ROOT, the folder that takes the
#                                               builds in place of build/, as in build.sh and demo.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
builds=$(realpath -m "${SFX_BUILD_ROOT:-build}")

mapfile -t commands < <(awk '
  /^## / { inside = ($0 == "## Builds") }
  inside && /^    [^ ]/ { sub(/^    /, ""); print }' README.md)
[ ${#commands[@]} -gt 0 ] || { echo "README.md: no commands in the Builds section" >&2; exit 1; }
for command in "${commands[@]}"; do
  case "$command" in
    "cmake "*) ;;
    *) echo "README.md, Builds: not a cmake command: $command" >&2; exit 1;;
  esac
done

for command in "${commands[@]}"; do
  # The builds' folder, where the README says build/ (after a space or an '='), is SFX_BUILD_ROOT's.
  if [ -n "${SFX_BUILD_ROOT:-}" ]; then
    command=${command// build\// $builds/}
    command=${command//=build\//=$builds/}
  fi
  if [ "${1:-}" = --list ]; then
    echo "$command"
  else
    echo "+ $command"
    bash -c "$command"
  fi
done
