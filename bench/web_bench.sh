#!/usr/bin/env bash
# The web edition's size, first frame and idle CPU (bench/web_bench.js);
# builds the web edition first when it is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
[ -f "$here/build-web/web/velmar.wasm" ] || "$here/src/host/program/web/build.sh" --quiet
[ -d "$here/tests/web/node_modules/puppeteer-core" ] || (cd "$here/tests/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci)
exec node "$here/bench/web_bench.js" "$here/build-web/web" "$@"
