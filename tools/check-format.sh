#!/usr/bin/env bash
# Checks every tracked C++ file against .clang-format and lists the files
# clang-format would change. Exit status 0 when none would change, 1 when
# some would, 2 when clang-format is missing.
#
#   tools/check-format.sh            check the whole tree
#   tools/check-format.sh FILE...    check only these files
#   CLANG_FORMAT=clang-format-14 tools/check-format.sh
#
# To format the tree: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "check-format: $clang_format not found (Debian package clang-format)" >&2
  exit 2
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi

differ=0
for f in "${files[@]}"; do
  if ! "$clang_format" --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "$f"
    differ=$((differ + 1))
  fi
done

if [ "$differ" -gt 0 ]; then
  echo "check-format: $differ of ${#files[@]} files differ from .clang-format" >&2
  exit 1
fi
echo "check-format: all ${#files[@]} files match .clang-format"
