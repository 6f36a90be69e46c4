# Sourced by run.sh: boots the test guest, talks to the probe on its serial console and to QEMU on
# its QMP channel, and checks the probe's answers.
#
# The console travels through two FIFOs (QEMU's "pipe" character device), QMP through QEMU's
# standard input and output; the guest's kernel messages stay off the console (loglevel=1).

failures=0
reply=()
guest_dead=0
qemu_pid=

# guest_pick_accelerator: sets guest_accel to "kvm" where KVM runs a guest, else "tcg". A /dev/kvm
# that opens is not enough: under some nested hypervisors a KVM guest stops for good right after
# the boot stub. The kernel is booted once under KVM and must print its banner within seconds.
guest_pick_accelerator() {
  local -
  set +o pipefail  # grep leaves at the banner; QEMU's broken pipe is no failure
  if [[ -z ${guest_accel:-} ]]; then
    guest_accel=tcg
    if [[ -w /dev/kvm ]]; then
      if timeout 10 qemu-system-x86_64 -accel kvm -machine pc -m 128M -smp 1 -nodefaults -display none \
          -no-reboot -kernel "$kernel" -append "console=ttyS0 panic=-1" -serial stdio -monitor none \
          2>/dev/null | grep -q -m1 'Linux version'; then
        guest_accel=kvm
      else
        echo "   /dev/kvm is there but a guest does not run on it: software emulation"
      fi
    fi
  fi
}

# guest_boot DRIVE_COUNT READ_ONLY_ADDRESS QEMU_ARGS...
guest_boot() {
  local drives=$1 readonly_address=$2
  shift 2
  rm -f "$work"/console.in "$work"/console.out
  mkfifo "$work"/console.in "$work"/console.out
  guest_pick_accelerator
  local accel=$guest_accel
  coproc QEMU {
    exec timeout "$guest_time_limit" qemu-system-x86_64 -accel "$accel" -machine pc -m 256M -smp 1 \
      -nodefaults -display none -no-reboot \
      -kernel "$kernel" -initrd "$work/initramfs.cpio.gz" \
      -append "console=ttyS0 loglevel=1 panic=-1 corvane.drives=$drives corvane.readonly=$readonly_address" \
      -chardev pipe,id=console,path="$work/console" -serial chardev:console \
      -qmp stdio "$@" 2>"$work/qemu.log"
  }
  qemu_pid=$QEMU_PID
  guest_dead=0
  exec {qmp_from}<&"${QEMU[0]}" {qmp_to}>&"${QEMU[1]}"
  exec {console_from}<>"$work/console.out" {console_to}<>"$work/console.in"
  boot_started=$SECONDS
  qmp '{"execute":"qmp_capabilities"}' >/dev/null
  # The guest's init lists the drives' nodes, then the probe says it is ready.
  guest_lines=()
  local line
  while read_console line 120; do
    guest_lines+=("$line")
    [[ $line == "@ probe ready" ]] && { echo "   guest up in $((SECONDS - boot_started)) s (accel $accel)"; return 0; }
  done
  fail "the guest did not start the probe" "${guest_lines[@]}"
  guest_stop
  return 1
}

# read_console VARIABLE SECONDS: the next line of the console, without its carriage return; fails
# when none comes in time, when the guest has ended (its init says why) or when QEMU has.
read_console() {
  local -n into=$1
  local waited=0
  into=
  while ! IFS= read -r -t 1 into <&"$console_from"; do
    waited=$((waited + 1))
    if ! kill -0 "$qemu_pid" 2>/dev/null || ((waited >= $2)); then
      guest_dead=1
      fail "the guest's console went silent (QEMU: $(tail -c 300 "$work/qemu.log" 2>/dev/null))"
      return 1
    fi
  done
  into=${into%$'\r'}
  if [[ $into == "@ guest "* && $into != "@ guest node "* ]]; then
    guest_dead=1
    fail "the guest stopped: ${into#@ guest }"
    return 1
  fi
}

guest_stop() {
  ((guest_dead)) || printf 'quit\n' >&"$console_to" || true
  local pid=$qemu_pid
  if [[ -n $pid ]]; then
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  exec {qmp_from}<&- {qmp_to}>&- {console_from}<&- {console_to}>&-
}

# probe COMMAND: sends one command to the probe; its answer lines (without "@ ") land in `reply`.
# Like every check here it records a failure and goes on.
probe() {
  reply=()
  ((guest_dead)) && return 0
  printf '%s\n' "$1" >&"$console_to"
  local line
  while read_console line "$probe_time_limit"; do
    [[ $line == "@ END "* ]] && { show_reply "$1"; return 0; }
    [[ $line == "@ "* ]] && reply+=("${line#@ }")
  done
  fail "no full answer to '$1'" "${reply[@]}"
  return 0
}

show_reply() {
  [[ ${KERNEL_STAGE_VERBOSE:-0} == 1 ]] || return 0
  echo "   > $1"
  local line
  for line in "${reply[@]}"; do echo "     $line"; done
}

# qmp JSON: one QMP command; prints its answer line. Events that arrive meanwhile are kept.
qmp_events=()
qmp() {
  printf '%s\n' "$1" >&"$qmp_to"
  local line
  while IFS= read -r -t 30 line <&"$qmp_from"; do
    if [[ $line == *'"event"'* ]]; then qmp_events+=("$line"); continue; fi
    [[ $line == *'"QMP"'* ]] && continue
    if [[ $line == *'"error"'* ]]; then fail "QMP refused $1" "$line"; return 0; fi
    [[ $line == *'"return"'* ]] && { printf '%s\n' "$line"; return 0; }
  done
  fail "no QMP answer to $1"
  return 0
}

# qmp_wait_event NAME SECONDS: waits for a QMP event (or finds it among those already seen).
qmp_wait_event() {
  local line
  for line in "${qmp_events[@]}"; do [[ $line == *"\"$1\""* ]] && return 0; done
  while IFS= read -r -t "$2" line <&"$qmp_from"; do
    qmp_events+=("$line")
    [[ $line == *"\"$1\""* ]] && return 0
  done
  fail "QMP event $1 did not come within $2 s"
  return 0
}

fail() {
  failures=$((failures + 1))
  echo "FAIL: $1"
  shift
  local line
  for line in "$@"; do echo "      $line"; done
}

# expect REGEX [WHAT]: some line of the last reply matches the extended regular expression.
expect() {
  ((guest_dead)) && return 0
  local line
  for line in "${reply[@]}"; do [[ $line =~ $1 ]] && return 0; done
  fail "${2:-expected a line matching: $1}" "${reply[@]}"
}

# expect_none REGEX [WHAT]: no line of the last reply matches.
expect_none() {
  ((guest_dead)) && return 0
  local line
  for line in "${reply[@]}"; do
    [[ $line =~ $1 ]] && { fail "${2:-unexpected line matching: $1}" "${reply[@]}"; return 0; }
  done
  return 0
}

# expect_count REGEX N: exactly N lines of the last reply match.
expect_count() {
  ((guest_dead)) && return 0
  local line count=0
  for line in "${reply[@]}"; do [[ $line =~ $1 ]] && count=$((count + 1)); done
  ((count == $2)) || fail "expected $2 lines matching $1, saw $count" "${reply[@]}"
}
