# Sourced by scenario.sh: the virtual recorder attached as a USB drive inside the guest (a
# configfs gadget with a FunctionFS function on dummy_hcd), which the kernel's usb-storage and
# sr drivers take: the cases both routes share (burn_cases.sh), then what only this route has: a
# command that never finishes, Debian's burning programs as judges, and two drives at once.

echo "== USB route: the virtual recorder as a USB drive (dummy_hcd, FunctionFS), through usb-storage and sr"
usb_started=$SECONDS

burn_cases usb

route_attach usb hang
probe buffer
expect '^buffer failed ' "the command that never finishes fails when the kernel gives up on it"
probe ready
expect '^ready yes$' "the drive answers again after usb-storage's reset"
route_detach usb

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
  route_attach usb "cue-$judge"
  probe "shell cd /vr && $(judge_command "$judge" "$device")"
  expect '^status 0$' "$judge burned the cue sheet"
  expect_image "usb-cue-$judge" "$cue_image_sum"
  probe "shell cd-info --no-header --no-device-info --no-cddb --no-analyze --cdrom-device=$device"
  expect '^out CD-ROM Track List \(1 - 1\)$' "cd-info reads the table of contents"
  expect '^out +1: 00:02:00 +000000 audio' "track 1, audio, at address 0"
  route_detach usb
done

# two_drive_attach TARGET: target TARGET of /vr/usb-two.conf as a gadget of its own; its node
# lands in two_device[TARGET], its controller in two_controller[TARGET].
two_device=(none none)
two_controller=(none none)
two_drive_attach() {
  local line
  probe "shell CORVANE_VIRTUAL_RECORDER=/vr/usb-two.conf corvane-virtual-recorder --target $1 attach --usb"
  expect "^out attached target $1 as /dev/sr[0-9]+ \\($(attached_pattern usb)\\)\$" "target $1 attached"
  expect '^status 0$'
  for line in "${reply[@]}"; do
    [[ $line =~ ^out\ (attached\ .*\ as\ (/dev/sr[0-9]+)\ \(USB\ on\ ([^,]+),.*)$ ]] || continue
    two_device[$1]=${BASH_REMATCH[2]}
    two_controller[$1]=${BASH_REMATCH[3]}
    echo "   ${BASH_REMATCH[1]}"
  done
}

# A second drive is a second gadget on the second controller of dummy_hcd (num=2): both listed
# with their own nodes, a burn to one leaves the other's disc blank.
echo "-- USB route: two drives at once"
two_drive_attach 0
two_drive_attach 1
[[ ${two_device[0]} != "${two_device[1]}" ]] || fail "each drive has a node of its own: ${two_device[*]}"
[[ ${two_controller[0]} != "${two_controller[1]}" ]] || fail "each gadget has a controller of its own: ${two_controller[*]}"
probe init
for target in 0 1; do
  expect "^drive [0-9]+:0:0,${two_device[$target]} CORVANE +VIRTUAL RECORDER *1\\.00\$" "the engine lists target $target"
done
probe "shell corvane-cli burn --drive ${two_device[1]} --method sao /vr/track.wav"
expect '^out WRITE PROCESS DONE$' "the second drive burns"
expect '^status 0$'
expect_image usb-two-1 "$sao_image_sum"
probe "select ${two_device[0]}"
expect "^selected [0-9]+:0:0,${two_device[0]} "
probe disc
expect '^disc-status blank ' "the other drive's disc stays blank"
probe "shell sha256sum /vr/usb-two-0/disc.img"
expect_none "^out $sao_image_sum " "the burn went to the other drive's image"
for target in 1 0; do
  probe "shell corvane-virtual-recorder --target $target detach"
  expect "^out detached target $target\$"
  expect '^status 0$'
done
probe "shell ls /sys/kernel/config/usb_gadget"
expect_none '^out corvane-vr[01]$' "detach took both gadgets down"

echo "   USB route took $((SECONDS - usb_started)) s"
