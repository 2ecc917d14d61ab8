#!/usr/bin/env bash
# package_test.sh BUILD_DIR SOURCE_DIR: when dpkg-deb and lintian are on the
# machine, builds the Debian package, checks its file list and dependencies,
# and that lintian finds no errors. Exit 77 (skipped) without those tools.
set -euo pipefail
build=$1
source=$2
for tool in cpack dpkg-deb lintian; do
  command -v "$tool" >/dev/null || { echo "no $tool here: skipped"; exit 77; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/velmar1_*.deb)

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
want=$(printf '%s\n' ./usr/bin/velmar1 ./usr/share/applications/velmar1.desktop \
  ./usr/share/doc/velmar1/changelog.Debian.gz ./usr/share/doc/velmar1/copyright \
  ./usr/share/icons/hicolor/256x256/apps/velmar1.png \
  ./usr/share/icons/hicolor/32x32/apps/velmar1.png ./usr/share/man/man1/velmar1.1.gz |
  sort)
web=$(echo "$files" | grep '^\./usr/share/velmar1/web/' || true)
if [ "$(echo "$files" | grep -v '^\./usr/share/velmar1/web/')" != "$want" ]; then
  echo "the package's files differ from the expected ones:"
  diff <(echo "$want") <(echo "$files") || true
  exit 1
fi
[ -z "$web" ] || echo "$web" | grep -qx './usr/share/velmar1/web/index.html' ||
  { echo "the package has a web folder without index.html"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libpng16-16 libc6; do
  grep -q "$lib" <<<"$depends" || { echo "Depends lacks $lib: $depends"; exit 1; }
done
if grep -q 'window yes' <<<"$("$build/velmar1" --version)"; then
  grep -q 'libsdl2' <<<"$depends" || { echo "Depends lacks SDL2: $depends"; exit 1; }
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$source/dist/velmar1.desktop"
fi

report=$(lintian --no-tag-display-limit "$deb" 2>&1 | grep -v 'running with root privileges' || true)
echo "$report"
if grep -q '^E:' <<<"$report"; then
  echo "lintian reports errors"
  exit 1
fi
echo "package: ok"
