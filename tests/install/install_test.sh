#!/usr/bin/env bash
# Installs the build to a temporary prefix and checks what a desktop gets: the programs, the
# virtual recorder's library where an installed corvane finds it, the menu entry, the icon and
# the README; then runs the installed programs on the virtual recorder.
# Usage: install_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
unset CORVANE_ASPI_LIBRARY CORVANE_VIRTUAL_RECORDER

cmake --install "$build" --prefix "$prefix" >/dev/null

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
library=$prefix/${libdir:-lib}/corvane/libcorvane-virtual-recorder.so
failures=0
expect_file() {
  if [[ ! -f $1 ]]; then
    echo "missing: ${1#"$prefix"/}"
    failures=$((failures + 1))
  fi
}
for program in corvane corvane-cli corvane-virtual-recorder; do
  expect_file "$prefix/bin/$program"
  [[ -x $prefix/bin/$program ]] || { echo "not executable: bin/$program"; failures=$((failures + 1)); }
done
expect_file "$library"
expect_file "$(dirname "$library")/libcorvane-virtual-sg.so"
expect_file "$prefix/share/applications/corvane.desktop"
expect_file "$prefix/share/icons/hicolor/scalable/apps/corvane.svg"
expect_file "$prefix/share/doc/corvane/README.md"
expect_file "$prefix/share/man/man1/corvane-cli.1.gz"
expect_file "$prefix/share/man/man1/corvane.1.gz"

# The menu entry passes desktop-file-validate and names the installed program.
if ! desktop-file-validate "$prefix/share/applications/corvane.desktop"; then
  echo "desktop-file-validate refused corvane.desktop"
  failures=$((failures + 1))
fi
grep -qx 'Exec=corvane' "$prefix/share/applications/corvane.desktop" || { echo "Exec is not corvane"; failures=$((failures + 1)); }
grep -qx 'Icon=corvane' "$prefix/share/applications/corvane.desktop" || { echo "Icon is not corvane"; failures=$((failures + 1)); }
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/corvane.svg" || { echo "the icon is no SVG"; failures=$((failures + 1)); }

# The installed window finds the library of its own tree (not the build's).
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/corvane" --virtual --help)
if ! grep -qF "The virtual recorder's library: $library" <<<"$help"; then
  echo "the installed corvane does not find its library; it said:"
  echo "$help"
  failures=$((failures + 1))
fi
# And the installed terminal front end burns nothing but lists the virtual drive through it.
data=$prefix/data
drives=$(XDG_DATA_HOME=$data "$prefix/bin/corvane-cli" --virtual drives) || true
if ! grep -q 'CORVANE' <<<"$drives"; then
  echo "the installed corvane-cli --virtual lists no drive: $drives"
  failures=$((failures + 1))
fi

# The installed tool finds its SG device library: an ordinary program sees the virtual drive. In a
# sanitizer build the library brings its runtime along into a program that has none.
vendor=$(ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 XDG_DATA_HOME=$data \
  "$prefix/bin/corvane-virtual-recorder" run -- cat /sys/class/block/sr0/device/vendor) || true
if ! grep -q 'CORVANE' <<<"$vendor"; then
  echo "the installed corvane-virtual-recorder run shows no virtual drive: $vendor"
  failures=$((failures + 1))
fi

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "install tree complete under a temporary prefix"
