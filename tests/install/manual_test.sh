#!/usr/bin/env bash
# manual_test.sh VELMAR1 SOURCE_DIR: the manual page lints clean, names every
# option `velmar1 --help` names (and no other), and every exit status the
# README's table names.
set -euo pipefail
program=$1
page="$2/docs/velmar1.1"
readme="$2/README.md"
fail=0

lint=$(groff -ww -z -man "$page" 2>&1 || true)
if command -v mandoc >/dev/null; then
  # mandoc's STYLE level is advice on roff source, not a rendering fault.
  lint+=$(mandoc -Tlint -W warning "$page" 2>&1 || true)
fi
if [ -n "$lint" ]; then
  echo "the manual page does not lint clean:"
  echo "$lint"
  fail=1
fi

# Options as each names them: "--name" and the short "-h".
help_options=$("$program" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | sed 's/^[ ,]*//' | sort -u)
page_options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed 's/\\-/-/g' |
  grep -oE '(^|[ "])--?[a-z][a-z-]*' | sed 's/^[ "]*//' | sort -u)
if [ "$help_options" != "$page_options" ]; then
  echo "the options of --help (<) and of the manual page (>) differ:"
  diff <(echo "$help_options") <(echo "$page_options") || true
  fail=1
fi

# Exit codes: the first column of the README's "Exit status" table.
codes=$(sed -n '/^## Exit status/,/^## /p' "$readme" | grep -oE '^\| *[0-9]+ *\|' | tr -dc '0-9\n')
if [ -z "$codes" ]; then
  echo "the README has no exit status table"
  fail=1
fi
statuses=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$page" | grep -A1 '^\.TP' | grep -oE '^\.B [0-9]+$' | cut -d' ' -f2)
for code in $codes; do
  if ! grep -qx "$code" <<<"$statuses"; then
    echo "exit status $code is in the README but not in the manual page"
    fail=1
  fi
done
[ "$fail" -eq 0 ] && echo "manual page: ok"
exit "$fail"
