#!/usr/bin/env bash
# Installs what is missing (Debian 12, needs root for apt-get), builds Corvane and runs the whole
# suite: a warnings-as-errors build, the kernel stage (tests/kernel/run.sh: a QEMU guest, which
# installs its own packages), an AddressSanitizer + UndefinedBehaviorSanitizer build, and a
# ThreadSanitizer build of the threaded suites (label "threaded").
set -euo pipefail
cd "$(dirname "$0")"

# Qt 6 for the window; its tests run on the offscreen platform (qt6-qpa-plugins), no display needed.
# desktop-file-utils checks the installed menu entry (the install test).
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev qt6-qpa-plugins
          desktop-file-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

build() {  # build FOLDER [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCORVANE_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== Release build and tests"
build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build/release -j "$jobs" --timeout 300

echo "== Kernel stage: the engine against QEMU's CD/DVD drives in a Linux guest"
KERNEL_STAGE_JOBS=$jobs tests/kernel/run.sh build/release

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
build build/asan -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=address,undefined -DCORVANE_BUILD_BENCH=OFF
ctest --test-dir build/asan -j "$jobs" --timeout 600

echo "== ThreadSanitizer (threaded suites)"
# Qt is not built for ThreadSanitizer: the window and its suites are left out of this build.
build build/tsan -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=thread -DCORVANE_BUILD_BENCH=OFF -DCORVANE_BUILD_APP=OFF
if ctest --test-dir build/tsan -N -L threaded | grep -q 'Total Tests: [1-9]'; then
  ctest --test-dir build/tsan -j "$jobs" --timeout 600 -L threaded
else
  echo "no threaded suites yet"
fi
