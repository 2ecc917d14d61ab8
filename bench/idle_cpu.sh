#!/usr/bin/env bash
# CPU used by a real-time headless run that waits 10 seconds for a key at
# the title: the scheduler must sleep, not spin. Reports the user+system CPU
# seconds and the share of one core.
set -euo pipefail
bin=${1:-build/velmar1}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
/usr/bin/time -f "%e %U %S" -o times "$OLDPWD/$bin" --display=none --time=real --audio=none \
  --keys='<wait 10> x' /NOSND >/dev/null 2>&1 || true
# time puts "Command exited with non-zero status 124" first: the figures are the last line.
read -r wall user sys < <(tail -n 1 times)
awk -v w="$wall" -v u="$user" -v s="$sys" \
  'BEGIN { printf "idle run: %.2f s wall, %.3f s CPU, %.3f%% of one core\n", w, u + s, 100 * (u + s) / w }'
