#!/usr/bin/env bash
# Makes the Debian package of the build (cpack -G DEB) and checks it: the files it holds, its
# control fields and dependencies, lintian's verdict, the AppStream entry; then unpacks it into a
# scratch root and runs the programs there as they run once installed.
# Usage: package_test.sh BUILD_FOLDER CPACK VERSION
set -euo pipefail
build=$1
cpack=$2
version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset CORVANE_ASPI_LIBRARY CORVANE_VIRTUAL_RECORDER LD_LIBRARY_PATH

failures=0
fail() {
  echo "$*"
  failures=$((failures + 1))
}

if ! "$cpack" -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "cpack failed"
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$scratch/out/corvane_${version}_${arch}.deb
if [[ ! -f $deb ]]; then
  ls "$scratch/out"
  echo "no package named corvane_${version}_${arch}.deb"
  exit 1
fi

# The files: the programs, the plugin folder's libraries, the desktop's and Debian's documents,
# everything under /usr and owned by root.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
plugins=usr/${libdir:-lib}/corvane
contents=$(dpkg-deb -c "$deb")
paths=$(awk '{ print $6 }' <<<"$contents" | sed 's|^\./||')
for file in usr/bin/corvane usr/bin/corvane-cli usr/bin/corvane-virtual-recorder \
    "$plugins/libcorvane-virtual-recorder.so" "$plugins/libcorvane-virtual-sg.so" \
    usr/share/applications/corvane.desktop usr/share/icons/hicolor/scalable/apps/corvane.svg \
    usr/share/metainfo/org.example.corvane.metainfo.xml \
    usr/share/man/man1/corvane.1.gz usr/share/man/man1/corvane-cli.1.gz \
    usr/share/man/man1/corvane-virtual-recorder.1.gz \
    usr/share/doc/corvane/README.md usr/share/doc/corvane/copyright usr/share/doc/corvane/changelog.gz; do
  grep -qxF "$file" <<<"$paths" || fail "the package lacks $file"
done
outside=$(grep -v '^usr/' <<<"$paths" | grep -vx '' || true)
[[ -z $outside ]] || fail "the package has files outside /usr: $outside"
not_root=$(awk '$2 != "root/root"' <<<"$contents")
[[ -z $not_root ]] || fail "files not owned by root: $not_root"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == corvane ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture is '$(field Architecture)', not $arch"
for name in Maintainer Section Priority Installed-Size Description; do
  [[ -n $(field "$name") ]] || fail "no $name field"
done
[[ $(field Description | wc -l) -gt 1 ]] || fail "the Description has no long description"

# The dependencies come from dpkg-shlibdeps: with the versions it takes from the libraries' symbols
# files, and naming the package of every library the programs and plugins load.
depends=$(field Depends)
grep -qE '(^|, )libc6 \(>= ' <<<"$depends" || fail "Depends names no versioned libc6: $depends"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/[[:space:]]//g; s/:.*//')
owners=""
while IFS= read -r elf; do
  resolved=$(ldd "$elf")
  while read -r soname; do
    # The dynamic loader is listed by its path alone.
    library=$(awk -v name="$soname" '$1 == name && $2 == "=>" { print $3 }
      $1 ~ "/" && $1 ~ ("/" name "$") { print $1 }' <<<"$resolved")
    owner=$(dpkg-query -S "$library" 2>/dev/null || dpkg-query -S "$(realpath "$library")" 2>/dev/null || true)
    [[ -n $library && -n $owner ]] || { fail "no package holds $soname (needed by ${elf#"$root"/})"; continue; }
    owners+="${owner%%:*}"$'\n'
  done < <(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
done < <(find "$root" -type f -exec sh -c 'file -b "$1" | grep -q "^ELF"' sh {} \; -print)
while IFS= read -r package; do
  [[ -z $package ]] || grep -qxF "$package" <<<"$depends_names" || fail "Depends lacks $package: $depends"
done < <(sort -u <<<"$owners")
# Each dependency is met on the machine that built it, so that apt can install the package here.
while IFS= read -r alternatives; do
  met=false
  while IFS= read -r choice; do
    name=$(sed 's/(.*//; s/[[:space:]]//g' <<<"$choice")
    wanted=$(sed -n 's/.*(\(.*\)).*/\1/p' <<<"$choice")
    installed=$(dpkg-query -W -f '${Version}' "$name" 2>/dev/null || true)
    [[ -n $installed ]] || continue
    if [[ -z $wanted ]] || dpkg --compare-versions "$installed" "${wanted%% *}" "${wanted#* }"; then
      met=true
    fi
  done < <(tr '|' '\n' <<<"$alternatives")
  $met || fail "dependency not met on this machine: $alternatives"
done < <(tr ',' '\n' <<<"$depends")

# lintian's verdict: no error and no warning. One warning is let through where the plugin folder
# sits right in /usr/lib (a tree configured for another prefix than /usr, see the README): the
# ldconfig call that CPack adds to the maintainer scripts for any library there.
suppressed=()
[[ $plugins == usr/lib/corvane ]] && suppressed=(--suppress-tags maintscript-calls-ldconfig)
lintian_status=0
lintian_output=$(lintian --fail-on error,warning "${suppressed[@]}" "$deb" 2>&1) || lintian_status=$?
# (Its note that it runs as root, as test.sh does, is left out.)
lintian_output=$(grep -v 'running with root privileges' <<<"$lintian_output" || true)
echo "lintian: ${lintian_output:-no tags}"
((lintian_status == 0)) || fail "lintian refused the package (status $lintian_status)"

# The AppStream entry: valid, launching the packaged menu entry, its release the package's
# version, and its screenshots the pictures that come with the README.
metainfo=$root/usr/share/metainfo/org.example.corvane.metainfo.xml
if appstream_output=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
  echo "appstreamcli: $appstream_output"
else
  fail "appstreamcli validate refused the AppStream entry: $appstream_output"
fi
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[[ -n $launchable && -f $root/usr/share/applications/$launchable ]] || fail "the launchable '$launchable' is not packaged"
release=$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo" | head -n 1)
[[ $release == "$version" ]] || fail "the newest AppStream release is '$release', not $version"
screenshots=$(sed -n 's|.*<image>\(.*\)</image>.*|\1|p' "$metainfo")
[[ -n $screenshots ]] || fail "the AppStream entry has no screenshots"
for url in $screenshots; do
  [[ -f $root/usr/share/doc/corvane/docs/$(basename "$url") ]] || fail "screenshot $url is no picture of docs/"
done
# And so is Debian's changelog.
changelog=$(gzip -dc "$root/usr/share/doc/corvane/changelog.gz" | head -n 1)
[[ $changelog == "corvane ($version) "* ]] || fail "the changelog's newest entry is not $version: $changelog"

# The unpacked programs find the libraries of their own tree, as an installed program does.
library=$root/$plugins/libcorvane-virtual-recorder.so
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/corvane" --virtual --help) || fail "corvane --virtual --help failed"
grep -qF "The virtual recorder's library: $library" <<<"$help" || fail "the unpacked corvane does not find $library; it said: $help"
data=$scratch/data
drives=$(XDG_DATA_HOME=$data "$root/usr/bin/corvane-cli" --virtual drives) || fail "corvane-cli --virtual drives failed"
grep -q 'CORVANE' <<<"$drives" || fail "the unpacked corvane-cli --virtual lists no drive: $drives"
# In a sanitizer build the preload library brings its runtime into a program that has none.
vendor=$(ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 XDG_DATA_HOME=$data \
  "$root/usr/bin/corvane-virtual-recorder" run -- cat /sys/class/block/sr0/device/vendor) || true
grep -q 'CORVANE' <<<"$vendor" || fail "the unpacked corvane-virtual-recorder run shows no virtual drive: $vendor"

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "package $(basename "$deb") complete; Depends: $depends"
