# Sourced by scenario.sh: the virtual recorder attached as a USB drive inside the guest (a
# configfs gadget with a FunctionFS function on dummy_hcd), which the kernel's usb-storage and
# sr drivers take; corvane-cli burns to it and erases it through the kernel's sr device, and the
# images the recorder keeps are checked against the checksums run.sh computed.

usb_device=none

# usb_attach NAME: the recorder of /vr/NAME.conf becomes a USB drive; its node lands in usb_device.
usb_attach() {
  echo "-- USB route: $1"
  probe "shell CORVANE_VIRTUAL_RECORDER=/vr/$1.conf corvane-virtual-recorder attach --usb"
  expect '^out attached target 0 as /dev/sr[0-9]+ \(USB on dummy_udc\.0, drivers usb-storage and sr\)$' \
    "the recorder attached as an sr device of usb-storage"
  expect '^status 0$'
  usb_device=none
  local line
  for line in "${reply[@]}"; do
    [[ $line =~ ^out\ (attached\ .*\ as\ (/dev/sr[0-9]+).*)$ ]] || continue
    usb_device=${BASH_REMATCH[2]}
    echo "   ${BASH_REMATCH[1]}"
  done
  probe init
  expect "^drive [0-9]+:0:0,$usb_device CORVANE +VIRTUAL RECORDER *1\\.00$" "the engine lists the USB drive"
  probe "select $usb_device"
  expect "^selected [0-9]+:0:0,$usb_device "
}

usb_detach() {
  probe "shell corvane-virtual-recorder detach"
  expect '^out detached target 0$'
  expect '^status 0$'
  probe "shell ls /sys/kernel/config/usb_gadget"
  expect_none '^out corvane-vr0$' "detach took the gadget down"
}

# usb_burn NAME METHOD [OPTIONS...]: corvane-cli burns the track to the attached drive.
usb_burn() {
  local method=$2
  shift 2
  probe "shell corvane-cli burn --drive $usb_device --method $method $* /vr/track.wav"
}

expect_image() {  # NAME SUM
  probe "shell sha256sum /vr/$1/disc.img"
  expect "^out $2 " "the image of $1 is the stream the burn meant, byte for byte"
}

echo "== USB route: the virtual recorder as a USB drive (dummy_hcd, FunctionFS), through usb-storage and sr"
usb_started=$SECONDS

usb_attach sao
# The kernel's own words of the drive it took.
probe "shell dmesg"
expect 'usb-storage [0-9.:-]+: USB Mass Storage device detected' "usb-storage bound the gadget"
expect "sr [0-9:]+: \\[${usb_device#/dev/}\\] scsi3-mmc drive: .*writer.*cd/rw" "sr took it as an MMC writer"
for line in "${reply[@]}"; do
  [[ $line =~ (usb-storage.*detected|sr\ .*\[${usb_device#/dev/}\]\ scsi3-mmc.*) ]] && echo "   kernel: ${BASH_REMATCH[1]}"
done
probe "shell cat /sys/block/${usb_device#/dev/}/queue/max_hw_sectors_kb"
expect '^out 120$' "usb-storage's transfer limit"
probe identity
expect '^type 05$'
expect '^product VIRTUAL RECORDER$'
probe caps
expect '^capabilities read$'
expect_none '^write-methods 0$' "the recorder writes through the kernel"
usb_burn sao sao --verify
expect '^out WRITE PROCESS DONE$'
expect '^out VERIFY DONE: 450 sectors identical, 150 before' "read back through sr"
expect '^status 0$'
expect_image sao "$sao_image_sum"
usb_detach

usb_attach user
# As udev leaves a burner's node: group cdrom (24) may read and write it.
probe "shell chown 0:24 $usb_device && chmod 0660 $usb_device"
probe "user-shell 1000:24 corvane-cli burn --drive $usb_device --method sao /vr/track.wav"
expect '^out WRITE PROCESS DONE$' "an ordinary user of group cdrom burns through sr"
expect '^status 0$'
expect_image user "$sao_image_sum"
usb_detach

usb_attach tao
usb_burn tao tao
expect '^out WRITE PROCESS DONE$'
expect '^status 0$'
expect_image tao "$tao_image_sum"
probe "shell corvane-cli erase --quick --drive $usb_device"
expect '^out ERASE PROCESS DONE$'
expect '^status 0$'
probe disc
expect '^disc-status blank erasable$' "the CD-RW is blank again"
usb_detach

usb_attach busy
usb_burn busy sao
expect '^out WRITE PROCESS DONE$' "the BUSY writes are retried (BUSY reaches usb-storage as NOT READY)"
expect '^status 0$'
expect_image busy "$sao_image_sum"
usb_detach

usb_attach medium-error
usb_burn medium-error sao
expect 'WRITER ERROR \[MEDIUM ERROR \(WRITE ERROR\)\]' "the drive's sense, fetched by usb-storage"
expect '^status 1$'
usb_detach

usb_attach removed
usb_burn removed sao
expect 'WRITER ERROR \[.*MEDIUM NOT PRESENT' "the medium taken out mid-burn"
expect '^status 1$'
usb_detach

usb_attach hang
probe buffer
expect '^buffer failed ' "the command that never finishes fails when the kernel gives up on it"
probe ready
expect '^ready yes$' "the drive answers again after usb-storage's reset"
usb_detach

# The same cue sheet burned by Corvane and by unmodified Debian programs, each to a blank CD-R of
# its own; cd-info reads the table of contents through the kernel's CD-ROM ioctls.
judge_command() {  # JUDGE DEVICE
  case $1 in
    corvane) echo "corvane-cli burn --drive $2 --method sao track.cue" ;;
    cdrdao) echo "cdrdao write --device $2 --driver generic-mmc -n track.cue" ;;
    cdrskin) echo "cdrskin dev=$2 -sao cuefile=track.cue" ;;
    wodim) echo "wodim dev=$2 gracetime=2 -dao cuefile=track.cue" ;;
  esac
}
for judge in corvane cdrdao cdrskin wodim; do
  usb_attach "cue-$judge"
  probe "shell cd /vr && $(judge_command "$judge" "$usb_device")"
  expect '^status 0$' "$judge burned the cue sheet"
  expect_image "cue-$judge" "$cue_image_sum"
  probe "shell cd-info --no-header --no-device-info --no-cddb --no-analyze --cdrom-device=$usb_device"
  expect '^out CD-ROM Track List \(1 - 1\)$' "cd-info reads the table of contents"
  expect '^out +1: 00:02:00 +000000 audio' "track 1, audio, at address 0"
  usb_detach
done

echo "   USB route took $((SECONDS - usb_started)) s"
