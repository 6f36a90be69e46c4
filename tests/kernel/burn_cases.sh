# Sourced by scenario.sh: the burn and fault cases that run on each kernel route of the virtual
# recorder (usb: a FunctionFS gadget on dummy_hcd, taken by usb-storage and sr; scsi-target: a
# target_core_user backstore exported by tcm_loop, taken by sr). One list, the route a parameter:
# corvane-cli burns and erases through the kernel's sr node, and the images the recorder keeps are
# checked against the checksums run.sh computed. The settings of case NAME on ROUTE are
# /vr/ROUTE-NAME.conf (usb_guest_files.sh).

device=none

route_title() {  # ROUTE
  case $1 in
    usb) echo "USB route" ;;
    scsi-target) echo "SCSI target route" ;;
  esac
}

# What attach prints after the node, and the engine's address of the drive: usb-storage makes a
# SCSI host of its own with the drive at target 0, tcm_loop puts the LUN at target 1.
attached_pattern() {  # ROUTE
  case $1 in
    usb) echo 'USB on dummy_udc\.[0-9]+, drivers usb-storage and sr' ;;
    scsi-target) echo 'SCSI target on tcm_loop, ring /dev/uio[0-9]+, drivers target_core_user, tcm_loop and sr' ;;
  esac
}
address_pattern() {  # ROUTE
  case $1 in
    usb) echo '[0-9]+:0:0' ;;
    scsi-target) echo '[0-9]+:1:0' ;;
  esac
}

# timed_shell COMMAND: the probe's shell, with the seconds COMMAND took by the guest's clock
# printed as "out took START END"; guest_seconds gives END - START of the last reply. The braces
# give the probe's 2>&1 to the whole line, COMMAND's errors included.
timed_shell() {
  probe "shell { started=\$(cut -d' ' -f1 /proc/uptime); $1; status=\$?; echo took \$started \$(cut -d' ' -f1 /proc/uptime); exit \$status; }"
}
guest_seconds() {
  local line
  for line in "${reply[@]}"; do
    [[ $line =~ ^out\ took\ ([0-9.]+)\ ([0-9.]+)$ ]] &&
      awk "BEGIN { printf \"%.2f\", ${BASH_REMATCH[2]} - ${BASH_REMATCH[1]} }" && return 0
  done
  echo "?"
}

# The guest's seconds of the current case, printed at its detach.
attach_seconds=?
burn_seconds=-

# route_attach ROUTE NAME: the recorder of /vr/ROUTE-NAME.conf attached by ROUTE; its node lands
# in `device`, and the engine has it selected.
route_attach() {
  local route=$1 name=$2 line
  echo "-- $(route_title "$route"): $name"
  timed_shell "CORVANE_VIRTUAL_RECORDER=/vr/$route-$name.conf corvane-virtual-recorder attach --$route"
  attach_seconds=$(guest_seconds)
  burn_seconds=-
  expect "^out attached target 0 as /dev/sr[0-9]+ \\($(attached_pattern "$route")\\)\$" \
    "the recorder attached as an sr device on the $(route_title "$route")"
  expect '^status 0$'
  device=none
  for line in "${reply[@]}"; do
    [[ $line =~ ^out\ (attached\ .*\ as\ (/dev/sr[0-9]+).*)$ ]] || continue
    device=${BASH_REMATCH[2]}
    echo "   ${BASH_REMATCH[1]}"
  done
  probe init
  expect "^drive $(address_pattern "$route"),$device CORVANE +VIRTUAL RECORDER *1\\.00\$" \
    "the engine lists the drive of the $(route_title "$route")"
  probe "select $device"
  expect "^selected [0-9]+:[0-9]+:0,$device "
}

# route_detach ROUTE: takes the drive down with its gadget or backstore (and, on the SCSI target
# route, its sr node).
route_detach() {
  local route=$1 detach_seconds
  timed_shell "corvane-virtual-recorder detach"
  detach_seconds=$(guest_seconds)
  expect '^out detached target 0$'
  expect '^status 0$'
  case $route in
    usb)
      probe "shell ls /sys/kernel/config/usb_gadget"
      expect_none '^out corvane-vr0$' "detach took the gadget down"
      ;;
    scsi-target)
      # The LUN's unlink removes the SCSI device at once; on USB the hub's worker does it later.
      probe "shell ls /sys/kernel/config/target/core/user_1 /sys/kernel/config/target/loopback; ls /sys/class/block"
      expect_none '^out corvane-vr0$' "detach took the backstore down"
      expect_none "^out ${device#/dev/}\$" "the sr node went with the LUN"
      ;;
  esac
  echo "   by the guest's clock: attach $attach_seconds s, burn $burn_seconds s, detach $detach_seconds s"
}

# route_burn METHOD [OPTIONS...]: corvane-cli burns the track to the attached drive.
route_burn() {
  local method=$1
  shift
  timed_shell "corvane-cli burn --drive $device --method $method $* /vr/track.wav"
  burn_seconds=$(guest_seconds)
}

expect_image() {  # NAME SUM
  probe "shell sha256sum /vr/$1/disc.img"
  expect "^out $2 " "the image of $1 is the stream the burn meant, byte for byte"
}

# The kernel's own words of the drive it took: the last lines of the node (the drives attached
# before had the name too).
route_kernel_lines() {  # ROUTE
  local route=$1 line binding= writer=
  probe "shell dmesg"
  expect "sr [0-9:]+: \\[${device#/dev/}\\] scsi3-mmc drive: .*writer.*cd/rw" "sr took it as an MMC writer"
  for line in "${reply[@]}"; do
    [[ $line =~ (usb-storage.*detected) ]] && binding=${BASH_REMATCH[1]}
    [[ $line =~ (sr\ .*\[${device#/dev/}\]\ scsi3-mmc.*) ]] && writer=${BASH_REMATCH[1]}
  done
  if [[ $route == usb ]]; then
    expect 'usb-storage [0-9.:-]+: USB Mass Storage device detected' "usb-storage bound the gadget"
    echo "   kernel: $binding"
    probe "shell cat /sys/block/${device#/dev/}/queue/max_hw_sectors_kb"
    expect '^out 120$' "usb-storage's transfer limit"
  fi
  echo "   kernel: $writer"
}

# How BUSY status reaches the engine on each route.
busy_path() {  # ROUTE
  case $1 in
    usb) echo "BUSY reaches usb-storage as NOT READY" ;;
    scsi-target) echo "BUSY status through the target core" ;;
  esac
}

# burn_cases ROUTE: the cases both routes share.
burn_cases() {
  local route=$1
  route_attach "$route" sao
  route_kernel_lines "$route"
  probe identity
  expect '^type 05$'
  expect '^product VIRTUAL RECORDER$'
  probe caps
  expect '^capabilities read$'
  expect_none '^write-methods 0$' "the recorder writes through the kernel"
  route_burn sao --verify
  expect '^out WRITE PROCESS DONE$' "session at once through sr"
  expect '^out VERIFY DONE: 450 sectors identical, 150 before' "read back through sr"
  expect '^status 0$'
  expect_image "$route-sao" "$sao_image_sum"
  route_detach "$route"

  route_attach "$route" user
  # As udev leaves a burner's node: group cdrom (24) may read and write it.
  probe "shell chown 0:24 $device && chmod 0660 $device"
  probe "user-shell 1000:24 corvane-cli burn --drive $device --method sao /vr/track.wav"
  expect '^out WRITE PROCESS DONE$' "an ordinary user of group cdrom burns through sr"
  expect '^status 0$'
  expect_image "$route-user" "$sao_image_sum"
  route_detach "$route"

  route_attach "$route" tao
  route_burn tao
  expect '^out WRITE PROCESS DONE$' "track at once through sr"
  expect '^status 0$'
  expect_image "$route-tao" "$tao_image_sum"
  probe "shell corvane-cli erase --quick --drive $device"
  expect '^out ERASE PROCESS DONE$'
  expect '^status 0$'
  probe disc
  expect '^disc-status blank erasable$' "the CD-RW is blank again"
  route_detach "$route"

  route_attach "$route" busy
  route_burn sao
  expect '^out WRITE PROCESS DONE$' "the BUSY writes are retried ($(busy_path "$route"))"
  expect '^status 0$'
  expect_image "$route-busy" "$sao_image_sum"
  route_detach "$route"

  route_attach "$route" medium-error
  route_burn sao
  expect 'WRITER ERROR \[MEDIUM ERROR \(WRITE ERROR\)\]' "the drive's sense reaches the engine"
  expect '^status 1$'
  route_detach "$route"

  route_attach "$route" removed
  route_burn sao
  expect 'WRITER ERROR \[.*MEDIUM NOT PRESENT' "the medium taken out mid-burn"
  expect '^status 1$'
  route_detach "$route"
}
