# Sourced by scenario.sh after the USB route: the virtual recorder attached as a SCSI target inside
# the guest (a target_core_user backstore whose command ring the recorder serves through uio,
# exported by the loopback fabric tcm_loop), which the kernel's sr driver takes; corvane-cli burns
# session at once through the sr node and the image is checked against the checksum run.sh
# computed. Uses usb_scenario.sh's checks of the engine's drive list and of the image.

# timed_shell COMMAND: the probe's shell, with the seconds COMMAND took by the guest's clock
# printed as "out took START END"; guest_seconds gives END - START of the last reply.
timed_shell() {
  probe "shell started=\$(cut -d' ' -f1 /proc/uptime); $1; status=\$?; echo took \$started \$(cut -d' ' -f1 /proc/uptime); exit \$status"
}
guest_seconds() {
  local line
  for line in "${reply[@]}"; do
    [[ $line =~ ^out\ took\ ([0-9.]+)\ ([0-9.]+)$ ]] &&
      awk "BEGIN { printf \"%.2f\", ${BASH_REMATCH[2]} - ${BASH_REMATCH[1]} }" && return 0
  done
  echo "?"
}

echo "== SCSI target route: the virtual recorder behind target_core_user and tcm_loop, through sr"
scsi_target_started=$SECONDS
scsi_target_device=none
timed_shell "CORVANE_VIRTUAL_RECORDER=/vr/scsi-target.conf corvane-virtual-recorder attach --scsi-target"
attach_seconds=$(guest_seconds)
expect '^out attached target 0 as /dev/sr[0-9]+ \(SCSI target on tcm_loop, ring /dev/uio[0-9]+, drivers target_core_user, tcm_loop and sr\)$' \
  "the recorder attached as an sr device of tcm_loop"
expect '^status 0$'
for line in "${reply[@]}"; do
  [[ $line =~ ^out\ (attached\ .*\ as\ (/dev/sr[0-9]+).*)$ ]] || continue
  scsi_target_device=${BASH_REMATCH[2]}
  echo "   ${BASH_REMATCH[1]}"
done
probe "shell dmesg"
expect "sr [0-9:]+: \\[${scsi_target_device#/dev/}\\] scsi3-mmc drive: .*writer.*cd/rw" "sr took it as an MMC writer"
# The last of the kernel's lines of the node (the USB drives before had the name too).
kernel_line=
for line in "${reply[@]}"; do
  [[ $line =~ (sr\ .*\[${scsi_target_device#/dev/}\]\ scsi3-mmc.*) ]] && kernel_line=${BASH_REMATCH[1]}
done
echo "   kernel: $kernel_line"
probe init
expect "^drive [0-9]+:1:0,$scsi_target_device CORVANE +VIRTUAL RECORDER *1\\.00$" "the engine lists the SCSI target"
timed_shell "corvane-cli burn --drive $scsi_target_device --method sao /vr/track.wav"
burn_seconds=$(guest_seconds)
expect '^out WRITE PROCESS DONE$' "session at once through sr on the SCSI target route"
expect '^status 0$'
expect_image scsi-target "$sao_image_sum"
timed_shell "corvane-virtual-recorder detach"
detach_seconds=$(guest_seconds)
expect '^out detached target 0$'
expect '^status 0$'
probe "shell ls /sys/kernel/config/target/core/user_1 /sys/kernel/config/target/loopback; ls /sys/class/block"
expect_none '^out corvane-vr0$' "detach took the backstore down"
expect_none "^out ${scsi_target_device#/dev/}\$" "the sr node went with the LUN"
echo "   by the guest's clock: attach $attach_seconds s, burn $burn_seconds s, detach $detach_seconds s"
echo "   SCSI target route took $((SECONDS - scsi_target_started)) s"
