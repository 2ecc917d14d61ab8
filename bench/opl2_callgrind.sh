#!/usr/bin/env bash
# Counts the instructions the OPL2 synthesis spends per sample on the fixed
# nine-channel workload, with valgrind's callgrind (repeatable on a busy
# machine, unlike a stopwatch). Only the rendering loop is counted.
#
#   bench/opl2_callgrind.sh [build-dir]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench="$build/bench/opl2_bench"
if [[ ! -x $bench ]]; then
  echo "opl2_callgrind: $bench not built (cmake --build $build --target opl2_bench)" >&2
  exit 2
fi
if ! command -v valgrind >/dev/null; then
  echo "opl2_callgrind: valgrind is not installed" >&2
  exit 2
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" \
  --toggle-collect='*run_workload*' "$bench" --render-once >"$out/stdout" 2>"$out/stderr"
samples=$(awk '/^samples/ {print $2}' "$out/stdout")
instructions=$(awk '/^summary:/ {print $2}' "$out/callgrind.out")
echo "samples:      $samples"
echo "instructions: $instructions"
awk -v i="$instructions" -v s="$samples" 'BEGIN { printf "instructions per sample: %.1f\n", i / s }'
