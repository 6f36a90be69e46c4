# Sourced by run.sh after guest.sh: the guest's drives, what is done to them and what the probe
# must see.
#
#   host:channel:target:lun   bus                            medium   QEMU id
#   1:0:0:0                   IDE (ATAPI), secondary master  disc     cd-atapi
#   2:0:0:0                   SATA (AHCI port 0, ATAPI)      none     cd-sata
#   8:0:2:0                   SCSI, LSI 53C895A, target 2    disc     cd-lsi
#   9:0:0:0                   SCSI, virtio-scsi              disc     cd-v9    (DVD put in, removed)
#   10:0:1:0                  SCSI, virtio-scsi              disc     cd-v10   (read-only node for users)
#   added while running: 9:0:3:0 (disc, cd-late) and 10:0:9:0 (empty, cd-high), beyond the
#   eight targets an ASPI scan asks; 9:0:3:0 unplugged while selected and 9:0:5:0 (disc, cd-swap)
#   plugged in, taking its name
#
# The probe watches the drive events meanwhile. The guest runs no udevd, whose netlink group
# libudev's monitor listens to by default: the watcher reads the kernel's own uevents there.
#
# Host numbers follow the drivers' load order in the guest: ata_piix (0, 1), ahci (2 to 7, one a
# port), sym53c8xx (8), virtio_scsi (9, 10).

disc_drive() { echo "if=none,id=$1,file=$work/$2,format=raw,media=cdrom,readonly=on"; }

readonly_text() {
  echo "PERMISSION DENIED: $1 IS OPEN READ-ONLY; WRITING NEEDS WRITE ACCESS \\(GROUP cdrom\\)"
}
# wait_event REGEX [WHAT]: asks the probe for the drive events seen (every half second, 20 s in
# all) until one of those since event_log was last emptied matches.
event_log=()
wait_event() {
  local line
  for _ in $(seq 40); do
    probe events
    event_log+=("${reply[@]}")
    for line in "${event_log[@]}"; do [[ $line =~ $1 ]] && return 0; done
    ((guest_dead)) && return 0
    sleep 0.5
  done
  fail "${2:-no drive event matching $1}" "${event_log[@]}"
}

invalid_opcode='ILLEGAL REQUEST \(INVALID COMMAND OPERATION CODE\)'
no_medium='NOT READY \(MEDIUM NOT PRESENT\)'

# The entry the engine lists for a drive at host:channel:target:lun, from the guest's nodes.
declare -A node_of
entry_pattern() {  # ADDRESS PRODUCT
  local address=$1 product=$2
  local host=${address%%:*} rest=${address#*:}
  rest=${rest#*:}
  echo "^drive $host:${rest%%:*}:${rest#*:},${node_of[$address]} QEMU +$product +2\\.5\\+$"
}

# check_drive ENGINE_ADDRESS SYSTEM_ADDRESS PRODUCT BUS MEDIUM: selection, identity, capabilities,
# disc and readiness of one drive.
check_drive() {
  local address=$1 system=$2 product=$3 bus=$4 medium=$5
  echo "-- $address ($bus, ${medium:-no disc})"
  probe "select $address"
  expect "^selected $address,${node_of[$system]} QEMU +$product +2\\.5\\+$"
  probe identity
  expect '^type 05$'
  expect '^vendor QEMU$'
  expect "^product $product$"
  expect '^revision 2\.5\+$'
  expect "^device ${node_of[$system]}$" "the device is the node of $system"
  probe caps
  expect '^capabilities read$'
  expect '^flags 003B$' "reading CD-R, CD-RW, DVD, DVD-R and DVD-RAM; writing nothing"
  if [[ $bus == ATAPI ]]; then
    expect '^max-read 4x$'
    expect '^max-write 0x$'
  else
    expect '^max-read 50x$'
    expect '^max-write 16x$'
  fi
  expect '^write-methods 0$' "no write method accepted"
  probe disc
  probe ready
  if [[ -n $medium ]]; then
    expect "^ready yes$"
    probe disc
    expect '^disc-type CD-ROM$'
    expect '^disc-status complete not-erasable$'
  else
    expect "^ready no $no_medium$"
    expect '^sense 02/3A/00$'
    expect '^ready-sense 02/04/00$' "an empty drive reads as not ready to the waiting loops"
    probe disc
    expect '^disc-type UNKNOWN$'
    expect "^disc-information-failed $no_medium$"
  fi
}

# check_refusals BUS: the writing commands, each refused with the drive's own text (but one).
check_refusals() {
  local bus=$1 what
  for what in cue-sheet write blank close format; do
    probe "write $what"
    if [[ $bus == SCSI && $what == write ]]; then
      expect "^write refused DATA PROTECT \\(WRITE PROTECTED\\)$"
    elif [[ $bus == SCSI && $what == format ]]; then
      # QEMU's SCSI drives take FORMAT UNIT and do nothing with it; its ATAPI ones refuse it.
      expect "^format accepted$"
    else
      expect "^$what refused $invalid_opcode$"
    fi
  done
  probe "write cue-sheet"
  expect "^log <<< SEND CUE SHEET +\\(5D\\) .* 01 00 00 01 00 00 00 00 01 01 01 01 00 00 02 00 01 AA 01 01 00 00 04 00 = 00 02 [F7]0 05 ASC:20,ASQ:00 $invalid_opcode$" \
    "the failure line: the cue sheet sent, CHECK CONDITION, the sense and its text"
}

echo "== Guest: five drives on IDE, SATA, LSI and virtio-scsi"
guest_boot 5 "10:0:1:0" \
  -drive "$(disc_drive disc-atapi disc.img)" -device ide-cd,bus=ide.1,unit=0,drive=disc-atapi,id=cd-atapi \
  -device ahci,id=sata -device ide-cd,bus=sata.0,id=cd-sata \
  -device lsi53c895a,id=lsi -drive "$(disc_drive disc-lsi disc.img)" \
  -device scsi-cd,bus=lsi.0,scsi-id=2,drive=disc-lsi,id=cd-lsi \
  -device virtio-scsi-pci,id=vscsi9 -drive "$(disc_drive disc-v9 disc.img)" \
  -device scsi-cd,bus=vscsi9.0,scsi-id=0,lun=0,drive=disc-v9,id=cd-v9 \
  -device virtio-scsi-pci,id=vscsi10 -drive "$(disc_drive disc-v10 disc.img)" \
  -device scsi-cd,bus=vscsi10.0,scsi-id=1,lun=0,drive=disc-v10,id=cd-v10 \
  -drive "$(disc_drive disc-late disc2.img)" -drive "$(disc_drive disc-swap disc.img)" || return 0

for line in "${guest_lines[@]}"; do
  [[ $line =~ ^@\ guest\ node\ (/dev/sr[0-9]+)\ ([0-9:]+)\  ]] && node_of[${BASH_REMATCH[2]}]=${BASH_REMATCH[1]}
done
for address in 1:0:0:0 2:0:0:0 8:0:2:0 9:0:0:0 10:0:1:0; do
  [[ -n ${node_of[$address]:-} ]] || node_of[$address]=missing
done
reply=("${guest_lines[@]}")
expect '^@ guest node /dev/sr[0-9]+ 10:0:1:0 644$' "the read-only drive's node"
expect_count '^@ guest node /dev/sr[0-9]+ [0-9:]+ 660$' 4

echo "-- scan"
probe init
expect '^transport QXASPI32$' "the built-in pass-through transport"
expect '^drives 5$'
expect "$(entry_pattern 1:0:0:0 'QEMU DVD-ROM')"
expect "$(entry_pattern 2:0:0:0 'QEMU DVD-ROM')"
expect "$(entry_pattern 8:0:2:0 'QEMU CD-ROM')"
expect "$(entry_pattern 9:0:0:0 'QEMU CD-ROM')"
expect "$(entry_pattern 10:0:1:0 'QEMU CD-ROM')" "host 10 is listed as 10"
expect_none '^log '
probe watch
expect '^watch kernel$' "without udevd the watcher reads the kernel's events"

check_drive 1:0:0 1:0:0:0 'QEMU DVD-ROM' ATAPI disc
check_refusals ATAPI
check_drive 2:0:0 2:0:0:0 'QEMU DVD-ROM' ATAPI ""
check_refusals ATAPI
check_drive 8:2:0 8:0:2:0 'QEMU CD-ROM' SCSI disc
check_refusals SCSI
check_drive 10:1:0 10:0:1:0 'QEMU CD-ROM' SCSI disc
check_drive 9:0:0 9:0:0:0 'QEMU CD-ROM' SCSI disc
check_refusals SCSI

echo "-- 8:2:0: a disc put in from outside, twice"
# QEMU's forced eject brings no event from the guest's kernel; the disc put back does.
for round in 1 2; do
  qmp '{"execute":"eject","arguments":{"id":"cd-lsi","force":true}}' >/dev/null
  sleep 3
  event_log=()
  qmp "{\"execute\":\"blockdev-change-medium\",\"arguments\":{\"id\":\"cd-lsi\",\"filename\":\"$work/disc.img\",\"format\":\"raw\",\"read-only-mode\":\"read-only\"}}" >/dev/null
  wait_event "^event media-changed ${node_of[8:0:2:0]}$" "the disc put in (round $round) is seen by the watcher"
done

echo "-- 9:0:0: kept for a job"
probe exclusive
expect '^job-claim kept$'
expect '^second-open-during-job refused EBUSY$' "Linux refuses a second O_EXCL open of the device"
expect '^ready-during-job yes$' "the job's own commands go through its exclusive handle"
expect '^second-open-after-job opened$' "the job let the device go"

echo "-- 9:0:0: tray locked, ejected, loaded"
probe lock
expect '^lock done$'
probe eject
expect '^eject failed ILLEGAL REQUEST \(MEDIUM REMOVAL PREVENTED\)$' "a locked tray stays shut"
probe unlock
expect '^unlock done$'
probe eject
expect '^eject done$'
probe ready
expect "^ready no $no_medium$" "an open tray holds no disc"
probe load
expect '^load done$'
probe ready
expect '^ready yes$'

echo "-- 9:0:0: disc taken out and a DVD put in from outside"
qmp '{"execute":"eject","arguments":{"id":"cd-v9","force":true}}' >/dev/null
probe ready
expect '^ready no .*MEDIUM NOT PRESENT\)$'
probe disc
expect '^disc-type UNKNOWN$'
expect "^disc-information-failed $no_medium$"
event_log=()
qmp "{\"execute\":\"blockdev-change-medium\",\"arguments\":{\"id\":\"cd-v9\",\"filename\":\"$work/dvd.img\",\"format\":\"raw\",\"read-only-mode\":\"read-only\"}}" >/dev/null
wait_event "^event media-changed ${node_of[9:0:0:0]}$" "the DVD put in is seen by the watcher"
# The drive reports the change with UNIT ATTENTIONs first.
for try in 1 2 3 4 5; do
  probe ready
  [[ ${reply[0]:-} == "ready yes" ]] && break
  expect '^ready no UNIT ATTENTION \((MEDIUM NOT PRESENT|NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED)\)$'
done
expect '^ready yes$' "ready within five tests after the disc was changed"
probe disc
expect '^disc-type DVD-ROM$' "the new disc is a DVD"

echo "-- 9:0:0: drive removed while selected"
event_log=()
qmp '{"execute":"device_del","arguments":{"id":"cd-v9"}}' >/dev/null
qmp_wait_event DEVICE_DELETED 30
# QEMU drops the drive at once; until the guest's kernel has let go of it too, the adapter or the
# midlayer answers for it.
for try in $(seq 20); do
  probe ready
  [[ ${reply[0]:-} == "ready no DEVICE REMOVED" ]] && break
  expect '^ready no (BAD TARGET \(DID_BAD_TARGET\)|NO CONNECTION TO THE DEVICE \(DID_NO_CONNECT\))$'
  sleep 0.5
done
expect '^ready no DEVICE REMOVED$' "the removal reported within 20 tests"
expect '^ready-sense 00/04/00$' "a removed drive reads as not ready"
probe "write write"
expect '^write refused DEVICE REMOVED$'
wait_event "^event removed ${node_of[9:0:0:0]}$" "the removal is seen by the watcher"
probe init
expect '^drives 4$'
expect_none '^drive 9:'

echo "-- drives added while running: 9:0:3:0 and 10:0:9:0"
event_log=()
qmp '{"execute":"device_add","arguments":{"driver":"scsi-cd","bus":"vscsi9.0","scsi-id":3,"drive":"disc-late","id":"cd-late"}}' >/dev/null
qmp '{"execute":"device_add","arguments":{"driver":"scsi-cd","bus":"vscsi10.0","scsi-id":9,"id":"cd-high"}}' >/dev/null
# The guest's kernel finds them in its own time; a scan again lists them once it has.
for try in $(seq 30); do
  probe init
  [[ " ${reply[*]} " == *" drives 6 "* ]] && break
  sleep 0.5
done
expect '^drives 6$' "both added drives listed within 30 scans"
expect '^drive 9:3:0,/dev/sr[0-9]+ QEMU +QEMU CD-ROM +2\.5\+$'
expect '^drive 11:0:0,/dev/sr[0-9]+ QEMU +QEMU CD-ROM +2\.5\+$' "target 9 placed on the adapter above host 10"
late_device=
high_device=
for line in "${reply[@]}"; do
  [[ $line =~ ^drive\ 9:3:0,(/dev/sr[0-9]+) ]] && late_device=${BASH_REMATCH[1]}
  [[ $line =~ ^drive\ 11:0:0,(/dev/sr[0-9]+) ]] && high_device=${BASH_REMATCH[1]}
done
probe "select 9:3:0"
expect '^selected 9:3:0,'
probe ready
expect '^ready yes$'
probe disc
expect '^disc-type CD-ROM$'
probe "select 11:0:0"
expect '^selected 11:0:0,'
probe identity
expect "^device ${high_device:-none}$"
probe ready
expect "^ready no $no_medium$"
wait_event "^event added ${late_device:-none}$" "the drive added at 9:0:3:0 is seen by the watcher"
wait_event "^event added ${high_device:-none}$" "the drive added at 10:0:9:0 is seen by the watcher"

echo "-- 9:3:0 unplugged while selected; the drive plugged in next takes its name"
probe "select 9:3:0"
expect '^selected 9:3:0,'
probe ready
expect '^ready yes$'
event_log=()
qmp_events=()
qmp '{"execute":"device_del","arguments":{"id":"cd-late"}}' >/dev/null
qmp_wait_event DEVICE_DELETED 30
wait_event "^event removed ${late_device:-none}$" "the unplugging is seen by the watcher"
# The first command after the unplugging fails on the dead descriptor, which the engine then
# closes: only then does Linux free the name for the next drive.
for _ in $(seq 20); do
  probe ready
  [[ ${reply[0]:-} == "ready no DEVICE REMOVED" ]] && break
  sleep 0.5
done
expect '^ready no DEVICE REMOVED$' "the unplugged drive's command fails"
qmp '{"execute":"device_add","arguments":{"driver":"scsi-cd","bus":"vscsi9.0","scsi-id":5,"drive":"disc-swap","id":"cd-swap"}}' >/dev/null
wait_event "^event added ${late_device:-none}$" "the drive plugged in takes the free name ${late_device:-}"
probe eject
expect '^eject failed DEVICE REMOVED$' "the selected drive is gone: the command is refused"
probe "write write"
expect '^write refused DEVICE REMOVED$'
probe "write blank"
expect '^blank refused DEVICE REMOVED$'
probe init
expect "^drive 9:5:0,${late_device:-none} " "the drive plugged in is listed under the name"
expect_none '^drive 9:3:0,'
probe "select 9:5:0"
expect '^selected 9:5:0,'
probe ready
expect '^ready yes$' "its tray stayed shut: the eject meant for the other drive never reached it"

source "$here/burn_cases.sh"
source "$here/usb_scenario.sh"
source "$here/scsi_target_scenario.sh"

echo "-- an ordinary user: one drive readable, none writable"
probe "user 1000:1000"
expect '^user 1000:1000$'
probe init
expect '^transport QXASPI32$'
expect '^drives 1$' "only the drive whose node the user may read"
expect "$(entry_pattern 10:0:1:0 'QEMU CD-ROM')"
probe "select 10:1:0"
expect '^selected 10:1:0,'
probe ready
expect '^ready yes$'
probe disc
expect '^disc-type CD-ROM$'
for what in cue-sheet write blank; do
  probe "write $what"
  expect "^$what refused $(readonly_text "${node_of[10:0:1:0]}")$"
done
expect "^log <<< BLANK .* $(readonly_text "${node_of[10:0:1:0]}")$"
probe eject
expect '^eject done$' "the kernel lets START STOP UNIT through a read-only open"
probe load
expect '^load done$'
qmp '{"execute":"device_del","arguments":{"id":"cd-v10"}}' >/dev/null
qmp_wait_event DEVICE_DELETED 30
probe init
expect '^log >>> PERMISSION DENIED: NO DRIVE CAN BE OPENED \(/dev/sr[0-9]+(, /dev/sr[0-9]+){4}\); USING A DRIVE NEEDS READ AND WRITE ACCESS \(GROUP cdrom\)$'
expect '^transport none$'
expect '^drives 0$' "the removed drive is no longer listed"

guest_stop
echo "   guest run took $((SECONDS - boot_started)) s"
