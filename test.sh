#!/usr/bin/env bash
# Installs what is missing (Debian 12, needs root for apt-get), builds Corvane and runs the whole
# suite: a warnings-as-errors build, the kernel stage (tests/kernel/run.sh: a QEMU guest, which
# installs its own packages), an AddressSanitizer + UndefinedBehaviorSanitizer build, a
# ThreadSanitizer build of the threaded suites (label "threaded"), and a short run of each fuzz
# target over its seed corpus. The suites over the recorder's SG device (label "sg-device": burns
# through SG_IO, sg3_utils) run in the first two builds.
set -euo pipefail
cd "$(dirname "$0")"

# Qt 6 for the window; its tests run on the offscreen platform (qt6-qpa-plugins), no display needed.
# desktop-file-utils checks the installed menu entry (the install test); clang and its runtime
# libraries (libFuzzer) build the fuzz targets; sg3-utils are unmodified SCSI tools that the
# virtual recorder's SG device is tested with. libsndfile (with its FLAC, Ogg, Opus, MP3 codecs,
# which also write the tests' fixtures) and libsoxr decode and resample audio files; flac is the
# reference decoder the FLAC tests compare with. libsystemd (sd-bus) takes logind's inhibitor lock;
# dbus-daemon runs the private buses on which stand-ins for logind and the desktop's notification
# service answer, so that no test reaches the machine's own buses. The package test makes the
# Debian package with cpack (its dependencies by dpkg-shlibdeps of dpkg-dev, which finds the
# programs with file) and judges it with lintian and appstreamcli (appstream). icedax (through
# SG_IO) and cd-info of libcdio-utils (through the CD-ROM ioctls) read a burned disc's CD-TEXT,
# catalog number and ISRCs back as independent judges.
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev qt6-qpa-plugins
          desktop-file-utils clang libclang-rt-14-dev sg3-utils libsndfile1-dev libsoxr-dev libmpg123-dev flac
          libsystemd-dev libudev-dev dbus-daemon dpkg-dev file lintian appstream icedax libcdio-utils)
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

# Line tables (-g1) are enough for the backtraces of a failing test or a sanitizer's report, and
# compile in two thirds of the time of full debug information.
build() {  # build FOLDER [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCORVANE_WERROR=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_DEBUG="-g1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

stage_start=$SECONDS
stage() {  # stage TITLE: closes the previous stage with its time and opens the next
  ((SECONDS > stage_start)) && echo "   ($((SECONDS - stage_start)) s)"
  stage_start=$SECONDS
  echo "== $1"
}

# The suites spend most of their time waiting for simulated drives, not computing: the next tree
# compiles in the background meanwhile, its output kept in a log that is shown when it fails.
background_build() {  # background_build LOG FOLDER [cmake options...]: the builder's process id in $!
  local log=$1; shift
  (build "$@") >"$log" 2>&1 &
}
await_build() {  # await_build PID LOG
  if ! wait "$1"; then
    cat "$2"
    echo "build failed (log: $2)"
    exit 1
  fi
}
mkdir -p build
# A failing stage ends the run: a build still going in the background ends with it.
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT

stage "Release build and tests"
build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
background_build build/asan.log build/asan -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=address,undefined \
  -DCORVANE_BUILD_BENCH=OFF
asan_build=$!
ctest --test-dir build/release -j "$jobs" --timeout 300

stage "Kernel stage: the engine against QEMU's CD/DVD drives in a Linux guest"
KERNEL_STAGE_JOBS=$jobs tests/kernel/run.sh build/release

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
await_build "$asan_build" build/asan.log
# Qt is not built for ThreadSanitizer: the window and its suites are left out of this build.
background_build build/tsan.log build/tsan -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=thread \
  -DCORVANE_BUILD_BENCH=OFF -DCORVANE_BUILD_APP=OFF
tsan_build=$!
ctest --test-dir build/asan -j "$jobs" --timeout 600

stage "ThreadSanitizer (threaded suites)"
await_build "$tsan_build" build/tsan.log
fuzz_build() {
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCORVANE_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCORVANE_FUZZ=ON -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build build/fuzz -j "$jobs" --target corvane_fuzzers
}
fuzz_build >build/fuzz.log 2>&1 &
fuzz_builder=$!
if ctest --test-dir build/tsan -N -L threaded | grep -q 'Total Tests: [1-9]'; then
  ctest --test-dir build/tsan -j "$jobs" --timeout 600 -L threaded
else
  echo "no threaded suites yet"
fi

stage "Fuzzing (libFuzzer with AddressSanitizer + UndefinedBehaviorSanitizer)"
await_build "$fuzz_builder" build/fuzz.log
# Each target in turn over its seed corpus; new inputs go to a scratch folder, and the targets'
# own files to memory. Any finding fails the run and leaves its input in build/fuzz/findings/.
fuzz_seconds=${CORVANE_FUZZ_SECONDS:-15}
fuzz_tmp=/dev/shm
[[ -d $fuzz_tmp && -w $fuzz_tmp ]] || fuzz_tmp=${TMPDIR:-/tmp}
mkdir -p build/fuzz/findings
for target in build/fuzz/fuzz/*_fuzzer; do
  name=$(basename "$target")
  scratch=$(mktemp -d)
  if ! TMPDIR=$fuzz_tmp LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan_suppressions.txt "$target" -max_total_time="$fuzz_seconds" -artifact_prefix=build/fuzz/findings/"$name"- \
      "$scratch" fuzz/corpus/"$name" >build/fuzz/"$name".log 2>&1; then
    tail -n 60 build/fuzz/"$name".log
    echo "$name: FINDING (input in build/fuzz/findings/)"
    rm -rf "$scratch"
    exit 1
  fi
  echo "$name: $(grep -E '^#[0-9]+[[:space:]]+DONE' build/fuzz/"$name".log)"
  rm -rf "$scratch"
done
stage "Done"
