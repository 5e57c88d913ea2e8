#!/usr/bin/env bash
# The differential fuzz target's long run, and its reproducers. Needs the fuzz build (build/fuzz, see the
# README's Builds; SFX_BUILD_ROOT as in the other scripts).
#
# usage: fuzz/run_diff.sh findings             runs each reproducer in fuzz/diff_findings and prints how the
#                                              two readings compare (a walk's fault that is mended reads
#                                              "the stub's extraction would not succeed")
#        fuzz/run_diff.sh run [SECONDS [JOBS]] fuzzes with JOBS processes (4) for SECONDS each (900: one CPU
#                                              hour), from the seeds and the working corpus, every difference
#                                              aborting (SFX_DIFF_PASS_WALK_FAULTS unset); prints the
#                                              executions and any artifact
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${SFX_BUILD_ROOT:-$root/build}")/fuzz
target=$build/fuzz/diff_fuzz
[ -x "$target" ] || { echo "no $target: build the fuzz build first (README, Builds)" >&2; exit 1; }

case "${1:-}" in
  findings)
    for input in "$root"/fuzz/diff_findings/*; do
      case "$input" in *.py|*.md) continue;; esac
      verdict=$(SFX_DIFF_SHOW=1 "$target" "$input" 2>&1 |
                grep -E "^verdict: |^the stub's extraction would not" | tail -1 | sed 's/^verdict: //' || true)
      printf '%-30s %s\n' "$(basename "$input")" "$verdict"
    done
    ;;
  run)
    seconds=${2:-900}
    jobs=${3:-4}
    work=$build/diff_run_$(date +%Y%m%d_%H%M%S)
    mkdir -p "$work/artifacts" "$build/corpus_diff"
    cd "$work"
    echo "fuzzing: $jobs processes for $seconds s each, in $work"
    # -jobs runs each job to its end or its first difference; the next job goes on from the corpus. The
    # jobs run in a process group of their own, which is stopped whole at the end.
    setsid "$target" -jobs=$((jobs * 100)) -workers="$jobs" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=20000 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
      "$build/corpus_diff" "$root/fuzz/corpus/walk" "$root/fuzz/corpus/diff" >run.log 2>&1 &
    runner=$!
    for ((waited = 0; waited < seconds; waited += 5)); do
      kill -0 "$runner" 2>/dev/null || break
      sleep 5
    done
    kill -- -"$runner" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
    # Each job's executions: the last count it printed (a job stopped at the end prints no final stats).
    echo "executions: $(for log in fuzz-*.log; do grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#'; done |
                        awk '{s += $1} END {print s + 0}')"
    echo "differences: $(ls artifacts | wc -l) (in $work/artifacts; SFX_DIFF_SHOW=1 $target FILE shows one)"
    grep -h -A1 "^DIFFERENCE" fuzz-*.log 2>/dev/null | grep -v "^--" | sort | uniq -c || true
    ;;
  *)
    sed -n '2,12p' "$0" >&2
    exit 2
    ;;
esac
