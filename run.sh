#!/usr/bin/env bash
# Installs what is missing (Debian 12; apt-get needs root or sudo), builds Corvane and starts the
# window. Without an optical drive it runs on the virtual recorder; ./run.sh --help says more.
set -euo pipefail
cd "$(dirname "$0")"

# libsndfile, libmpg123 and libsoxr decode and resample the audio files of a compilation;
# libsystemd (sd-bus) asks logind to hold off sleep while a burn or an erase runs.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-qpa-plugins libsndfile1-dev libmpg123-dev libsoxr-dev
          libsystemd-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build/app --target corvane
exec ./build/app/src/app/corvane "$@"
