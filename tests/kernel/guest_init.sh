#!/bin/busybox sh
# /init of the kernel stage's guest: loads the drivers of QEMU's CD/DVD drives, waits for the
# drives the host asked for (corvane.drives=N on the kernel command line), gives one drive's node
# to ordinary users read-only (corvane.readonly=HOST:CHANNEL:TARGET:LUN) and hands the console to
# the probe, which takes its commands from the host script. Powers off when the probe ends.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
stty -echo

finish() {
  echo "@ guest $1"
  poweroff -f
}

# One module a line, with its parameters.
while read -r module parameters; do
  # shellcheck disable=SC2086  # the parameters are words
  insmod "/modules/$module" $parameters || finish "could not load $module"
done </modules/order

wanted=0
readonly_address=
for word in $(cat /proc/cmdline); do
  case $word in
    corvane.drives=*) wanted=${word#*=} ;;
    corvane.readonly=*) readonly_address=${word#*=} ;;
  esac
done

# The drives' ports are probed in the background.
tries=0
while [ "$(ls -d /sys/class/block/sr* 2>/dev/null | wc -l)" -lt "$wanted" ]; do
  tries=$((tries + 1))
  [ "$tries" -gt 300 ] && finish "found $(ls -d /sys/class/block/sr* 2>/dev/null | wc -l) of $wanted drives"
  sleep 0.1
done

# As udev leaves them: root and group cdrom (24), nothing for others; one drive readable by all.
for node in /sys/class/block/sr*; do
  name=${node##*/}
  address=$(basename "$(readlink "$node/device")")
  chown 0:24 "/dev/$name"
  if [ "$address" = "$readonly_address" ]; then chmod 0644 "/dev/$name"; else chmod 0660 "/dev/$name"; fi
  echo "@ guest node /dev/$name $address $(stat -c %a "/dev/$name")"
done

# The kernel looks for disc changes only when asked to poll; on a desktop udev's rules ask for
# every two seconds.
echo 2000 >/sys/module/block/parameters/events_dfl_poll_msecs

/bin/corvane-kernel-probe
finish "probe ended with status $?"
