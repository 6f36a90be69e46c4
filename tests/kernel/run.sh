#!/usr/bin/env bash
# The kernel stage: Corvane's engine against the CD/DVD drives that QEMU emulates (ATAPI on IDE,
# ATAPI on SATA/AHCI, SCSI on an LSI adapter and on virtio-scsi), driven through Linux's own sr
# driver and SG_IO inside a guest. The guest is Debian's kernel with a busybox initramfs built
# here; the probe (corvane-kernel-probe, this folder) runs the engine's commands one a line and
# this script checks every answer, moving media and drives through QEMU's monitor in between.
#
#   tests/kernel/run.sh [BUILD_FOLDER]     default build/kernel; KERNEL_STAGE_VERBOSE=1 shows
#                                          every answer of the probe
#
# Installs qemu-system-x86, linux-image-amd64, busybox-static, kmod and the burning programs that
# judge the USB route (cdrdao, cdrskin, wodim, libcdio-utils) when missing (root, Debian 12).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_root=$(cd "$here/../.." && pwd)
build=$(realpath -m "${1:-$source_root/build/kernel}")
stage_started=$SECONDS
guest_time_limit=240
probe_time_limit=60

# cdrdao, cdrskin, wodim and cd-info (libcdio-utils) are independent judges of the USB route.
packages=(qemu-system-x86 linux-image-amd64 busybox-static kmod cdrdao cdrskin wodim libcdio-utils)
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The guest boots its own initramfs: the kernel package need not make one for /boot.
  export INITRD=No
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  echo "   installed in $((SECONDS - stage_started)) s"
fi

echo "== Building the probe in $build"
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$source_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target corvane_kernel_probe corvane_virtual_recorder_tool corvane_cli \
  -j "${KERNEL_STAGE_JOBS:-2}" | grep -v '^\[' || true
probe_program=$build/tests/kernel/corvane-kernel-probe
recorder_program=$build/tools/virtual-recorder/corvane-virtual-recorder
cli_program=$build/src/cli/corvane-cli
for program in "$probe_program" "$recorder_program" "$cli_program"; do
  [[ -x $program ]] || { echo "FAIL: $program was not built"; exit 1; }
done

# The newest Debian kernel whose modules are installed.
kernel_version=
for image in /boot/vmlinuz-*; do
  version=${image#/boot/vmlinuz-}
  [[ -d /lib/modules/$version/kernel ]] && kernel_version=$version
done
[[ -n $kernel_version ]] || { echo "FAIL: no kernel in /boot with its modules"; exit 1; }
kernel=/boot/vmlinuz-$kernel_version

work=$(mktemp -d /tmp/corvane-kernel-stage.XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "== Initramfs: busybox, the probe with its libraries and the drivers of $kernel_version"
tree=$work/initramfs
mkdir -p "$tree"/{bin,dev,proc,sys,modules}
cp /bin/busybox "$tree/bin/busybox"
# Without their debugging sections: a third of the size for the guest to unpack.
judges=(/usr/bin/cdrdao /usr/bin/cdrskin /usr/bin/wodim /usr/bin/cd-info)
for program in "$probe_program" "$recorder_program" "$cli_program" "${judges[@]}"; do
  strip --strip-debug -o "$tree/bin/$(basename "$program")" "$program"
  # The shared libraries each needs (the engine's audio decoders come as shared libraries only)
  # and the dynamic loader, each where the program looks for it.
  for library in $(ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'); do
    [[ -f $tree$library ]] && continue
    mkdir -p "$tree$(dirname "$library")"
    cp -L "$library" "$tree$library"
  done
done
install -m 755 "$here/guest_init.sh" "$tree/init"
: >"$tree/modules/order"
# The USB route's and the SCSI target route's after QEMU's drives', so that those keep their
# host numbers. usb-storage without its one-second wait before it scans a new drive.
for driver in sr_mod ata_piix ahci sym53c8xx virtio_pci virtio_scsi dummy_hcd usb_f_fs usb-storage \
    target_core_user tcm_loop; do
  for module in $(modprobe -S "$kernel_version" --show-depends "$driver" | awk '$1 == "insmod" { print $2 }'); do
    name=${module##*/}
    grep -q "^$name\b" "$tree/modules/order" && continue
    # Needs the CPU's carry-less multiply, which QEMU's default CPU lacks; crc-t10dif falls
    # back to crct10dif_generic.
    [[ $name == crct10dif-pclmul.ko* ]] && continue
    cp "$module" "$tree/modules/$name"
    case $name in
      usb-storage.ko*) echo "$name delay_use=0" ;;
      # Two controllers: two USB drives at once.
      dummy_hcd.ko*) echo "$name num=2" ;;
      *) echo "$name" ;;
    esac >>"$tree/modules/order"
  done
done
source "$here/usb_guest_files.sh"
(cd "$tree" && find . | busybox cpio -o -H newc 2>/dev/null) | gzip -1 >"$work/initramfs.cpio.gz"

# A disc for the drives that hold one: QEMU's drives take any file as a CD-ROM.
head -c $((2048 * 1024)) /dev/zero >"$work/disc.img"
head -c $((2048 * 1024)) /dev/zero >"$work/disc2.img"
# Beyond a CD's 360000 sectors QEMU reports a DVD; the file stays sparse.
truncate -s 800M "$work/dvd.img"

source "$here/guest.sh"
source "$here/scenario.sh"

echo "== Kernel stage: $failures failure(s), $((SECONDS - stage_started)) s in all"
((failures == 0))
