#!/usr/bin/env bash
# Peak memory of a headless run given the largest key script the host
# reads (16 MiB: an Esc, then a key for every other byte), beside the
# script's own size: a script is held as its text and read a few actions
# at a time, so the peak stays of the order of the text.
#   bench/key_script_memory.sh [VELMAR1]
set -euo pipefail
bin=$(realpath "${1:-build/velmar1}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$bin" "$work/keys" <<'PY'
import resource, subprocess, sys
binary, keys = sys.argv[1], sys.argv[2]
size = 16 << 20
with open(keys, 'w') as f:
    f.write('<Esc>' + 'z' * (size - 5))
subprocess.run([binary, '--display=none', '--audio=none', '--keys-file=' + keys],
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss  # KiB
print('key script of %d KiB: peak resident memory %d KiB (%.1f times the script)'
      % (size // 1024, peak, peak / (size / 1024)))
PY
