#!/bin/sh
# Records Quoril's requests to a real Hyprland: a QEMU machine (software CPU and rendering, no KVM or GPU
# needed) made from the sid dev root with Debian's hyprland package, booted to run guest/session.py once.
#
#   scripts/hyprland-vm/record.sh [--into-tests]
#   scripts/hyprland-vm/record.sh --program BUILD_DIR
#
# --program runs guest/program-session.py instead: the qorl-tray of BUILD_DIR (built in the sid root, e.g. by
# scripts/root-tests.sh there) against the machine's Hyprland, a foot window moved by uinput key presses.
#
# Run as root. Work files (root copy, 8 GB image, results) go to $QORL_HYPRLAND_VM_DIR, by default
# build-hyprland-vm/ in this checkout; each run's results to its recorded/<UTC time>/. With --into-tests the
# session's requests, replies and event stream replace tests/platform/hyprland/data/recorded/.
# About a minute a boot once the root exists; one boot in several dies early with a guest kernel oops under
# QEMU 7.2's multi-threaded TCG, so a boot without the session's end is tried again, three times in all.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
vm=${QORL_HYPRLAND_VM_DIR:-$repo/build-hyprland-vm}
source_root=${QORL_ROOTS_DIR:-/var/cache/qorl/dev-roots}/sid
root=$vm/root
into_tests=no
program=
case "${1:-}" in
  --into-tests) into_tests=yes ;;
  --program) program=$(cd "${2:?--program needs the build folder}" && pwd) ;;
esac

[ "$(id -u)" -eq 0 ] || { echo "record.sh needs root (chroot, mkfs)." >&2; exit 1; }
command -v qemu-system-x86_64 >/dev/null || apt-get install -y --no-install-recommends qemu-system-x86
mkdir -p "$vm"

# A copy of the sid root: the shared one is never changed.
if [ ! -d "$root/usr" ]; then
  [ -d "$source_root/usr" ] || { echo "no sid root in $source_root: make it with scripts/desktop-root.sh sid make" >&2; exit 1; }
  mkdir -p "$root"
  (cd "$source_root" && tar --one-file-system --exclude=./src/* --exclude=./proc/* --exclude=./sys/* \
     --exclude=./dev/* -cf - .) | (cd "$root" && tar -xpf -)
fi

if [ ! -x "$root/usr/bin/Hyprland" ]; then
  mount --bind /dev "$root/dev"; mount -t proc proc "$root/proc"
  trap 'umount "$root/proc"; umount "$root/dev"' EXIT
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  chroot "$root" apt-get update
  DEBIAN_FRONTEND=noninteractive chroot "$root" apt-get install -y --no-install-recommends \
    hyprland foot linux-image-amd64 libgl1-mesa-dri libegl-mesa0 mesa-vulkan-drivers seatd libseat1 \
    python3 kmod udev initramfs-tools fonts-dejavu-core xkb-data util-linux
  umount "$root/proc"; umount "$root/dev"; trap - EXIT
fi

# The guest's files and user, then the image.
install -m 755 "$here/guest/init.sh" "$root/init.sh"
install -m 755 "$here/guest/session.py" "$root/usr/local/bin/qorl-session.py"
install -m 755 "$here/guest/program-session.py" "$root/usr/local/bin/qorl-program-session.py"
install -m 644 "$here/guest/vmguest.py" "$root/usr/local/bin/vmguest.py"
if [ -n "$program" ]; then
  install -m 755 "$program/app/qorl" "$program/app/qorl-tray" "$root/usr/local/bin/"
  echo qorl-program-session.py > "$root/etc/qorl-vm-session"
else
  rm -f "$root/etc/qorl-vm-session" "$root/usr/local/bin/qorl" "$root/usr/local/bin/qorl-tray"
fi
chroot "$root" id hyp >/dev/null 2>&1 || chroot "$root" useradd -m -u 1500 -G video,input,render hyp
install -d -o 1500 -g 1500 "$root/home/hyp/.config" "$root/home/hyp/.config/hypr"
install -m 644 -o 1500 -g 1500 "$here/guest/hyprland.lua" "$root/home/hyp/.config/hypr/hyprland.lua"
rm -f "$vm/image.ext4"
mkfs.ext4 -q -F -L qorlvm -d "$root" "$vm/image.ext4" 8G

kernel=$(ls "$root"/boot/vmlinuz-* | tail -1)
initrd=$(ls "$root"/boot/initrd.img-* | tail -1)
done=no
for try in 1 2 3; do
  rm -rf "$vm/out"; mkdir -p "$vm/out"; chmod 777 "$vm/out"
  start=$(date +%s)
  timeout 1800 qemu-system-x86_64 -machine q35 -accel tcg,thread=multi -cpu max -smp 8 -m 6G \
    -kernel "$kernel" -initrd "$initrd" -append "root=/dev/vda rw console=ttyS0 init=/init.sh loglevel=4 panic=-1" \
    -drive file="$vm/image.ext4",if=virtio,format=raw,cache=unsafe \
    -device virtio-gpu-pci -display none -vga none \
    -virtfs local,path="$vm/out",mount_tag=out,security_model=none,id=out \
    -serial file:"$vm/serial.log" -monitor none -no-reboot || echo "qemu ended with status $?"
  echo "boot $try: $(( $(date +%s) - start )) s"
  if grep -q 'session done' "$vm/serial.log"; then done=yes; break; fi
  grep -m1 -E 'Kernel panic|Oops' "$vm/serial.log" || true
done
[ $done = yes ] || { echo "no boot ran the session; see $vm/serial.log" >&2; exit 1; }

result=$vm/recorded/$(date -u +%Y%m%dT%H%M%SZ)
mkdir -p "$result" && cp -r "$vm/out/." "$result/" && cp "$vm/serial.log" "$result/"
grep 'CHECK' "$result/session/session.log" || true
echo "results in $result"
if [ $into_tests = yes ]; then
  data=$repo/tests/platform/hyprland/data/recorded
  find "$data" -maxdepth 1 -type f ! -name README.md -delete 2>/dev/null || mkdir -p "$data"
  cp "$result"/session/*.request "$result"/session/*.reply "$result"/session/socket2.raw \
     "$result"/session/index.tsv "$result"/session/session.log "$data/"
  echo "test data replaced in $data"
fi
grep -q 'CHECK FAIL' "$result/session/session.log" && exit 2
exit 0
