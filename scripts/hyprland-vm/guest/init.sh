#!/bin/sh
# PID 1 of the test machine: devices, seatd, Hyprland as the user "hyp", the session, power off.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
exec >/dev/ttyS0 2>&1
log() { echo "QH $(cut -d' ' -f1 /proc/uptime) $*"; }
log "init start"
/usr/lib/systemd/systemd-udevd --daemon
udevadm trigger --action=add --type=subsystems
udevadm trigger --action=add --type=devices
udevadm settle --timeout=60
for m in virtio_gpu 9pnet_virtio 9p uinput evdev; do modprobe $m || log "modprobe $m failed"; done
udevadm settle --timeout=30
chmod 666 /dev/uinput
mkdir -p /out
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 out /out || log "9p mount failed"

seatd -g video >/tmp/seatd.log 2>&1 &
for i in $(seq 50); do [ -S /run/seatd.sock ] && break; sleep 0.2; done

U=hyp
RT=/run/user/$(id -u $U)
mkdir -p $RT && chown $U:$U $RT && chmod 700 $RT
cd /home/$U
ENVV="HOME=/home/$U USER=$U XDG_RUNTIME_DIR=$RT LIBSEAT_BACKEND=seatd XDG_CACHE_HOME=/tmp/cache-$U"
log "starting Hyprland"
setpriv --reuid $U --regid $U --init-groups env -i PATH=$PATH $ENVV \
  Hyprland --config /home/$U/.config/hypr/hyprland.lua >/tmp/hyprland.stdout 2>&1 &
HPID=$!
# The uinput keyboard is made by the session at once, before Hyprland's libinput looks for devices.
SESSION=$(cat /etc/qorl-vm-session 2>/dev/null || echo qorl-session.py)
setpriv --reuid $U --regid $U --init-groups env -i PATH=$PATH $ENVV \
  timeout 900 python3 /usr/local/bin/$SESSION /out/session
log "session exit $?"
kill $HPID 2>/dev/null; sleep 1
cp /tmp/hyprland.stdout /out/ 2>/dev/null
cp $RT/hypr/*/hyprland.log /out/ 2>/dev/null
sync; umount /out
log "poweroff"
echo o > /proc/sysrq-trigger
sleep 30
