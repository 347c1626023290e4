#!/usr/bin/env bash
# unit_sandbox.sh <FidoNet directory>: starts "korvel -auto" there as the instance of
# korvel-auto@.service for that directory would run it, as far as a root shell without a
# running systemd reproduces the unit's sandbox: new mount, network, IPC, host name and
# process namespaces (PrivateNetwork=, no address but the loopback's); every mount
# read-only but the directory (ProtectSystem=strict, ProtectHome=read-only,
# ReadWritePaths=%f); an empty /tmp and /var/tmp (PrivateTmp=); a /dev of the plain
# devices alone (PrivateDevices=); /proc/sys and /sys read-only (ProtectKernelTunables=);
# the user and group ftn with no capability and no new privileges
# (CapabilityBoundingSet=, NoNewPrivileges=); the unit's environment, umask and working
# directory. The system-call filter, the address families, MemoryDenyWriteExecute=,
# PrivateUsers= and ProtectProc= need systemd and are not reproduced. Run as root by
# scripts/package_install.sh.
set -euo pipefail
dir=$1
chown -R ftn:ftn "$dir"
exec unshare --mount --net --ipc --uts --pid --fork --mount-proc bash -c '
set -euo pipefail
dir=$1
mount --make-rprivate /
for m in $(awk "{ print \$5 }" /proc/self/mountinfo | sort -u); do
	case $m in /proc | /proc/* | /dev | /dev/*) continue ;; esac
	mount -o remount,bind,ro "$m" 2>/dev/null || true
done
mount -t tmpfs -o mode=1777 tmpfs /tmp
mount -t tmpfs -o mode=1777 tmpfs /var/tmp
mount -t tmpfs -o mode=755 tmpfs /dev
for dev in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
	IFS=: read -r name major minor <<<"$dev"
	mknod -m 666 "/dev/$name" c "$major" "$minor"
done
ln -s /proc/self/fd /dev/fd
mkdir /dev/shm /dev/pts
mount --bind /proc/sys /proc/sys
mount -o remount,bind,ro /proc/sys
mount --bind "$dir" "$dir"
mount -o remount,bind,rw "$dir"
cd "$dir"
env=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/var/spool/ftn
	LOGNAME=ftn USER=ftn SHELL=/bin/bash KORVEL_DRIVE_C="$dir")
if [ -r /etc/default/korvel ]; then
	while IFS= read -r line; do
		case $line in "" | "#"*) ;; *) env+=("$line") ;; esac
	done </etc/default/korvel
fi
umask 0022
exec setpriv --reuid=ftn --regid=ftn --init-groups --no-new-privs --bounding-set=-all \
	--inh-caps=-all env -i "${env[@]}" /usr/bin/korvel -auto
' sandbox "$dir"
