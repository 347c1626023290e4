#!/usr/bin/env bash
# unit_systemd.sh <source tree>: runs the installed korvel-auto@.service under a running
# systemd, where the machine has none: this machine's own /usr booted by systemd-nspawn
# in a container (a volatile root, /etc read-only from the host, /var/spool/ftn shared,
# no network but its own loopback), to the basic target. There it runs the package's
# autopkgtest week with korvel started as the unit's instance for the week's directory
# (systemctl start: the whole sandbox, unzip and the compiler under it), sees an instance
# whose directory does not exist fail at once and create nothing, and checks the drop-in
# of the default directory's instance and the timer. Ends 2 when no container can be
# booted here. Run as root by scripts/package_install.sh, with the package installed.
set -euo pipefail
tree=$1
fail() {
	echo "unit_systemd: $*" >&2
	exit 1
}
scratch=$(mktemp -d)
week=""
container=""
inside() { nsenter -t "$container" -a "$@"; }
# Stops the container and removes what systemd-nspawn leaves: its empty cgroups and its
# directories under /run.
nspawn=""
cleanup() {
	[ -z "$container" ] || inside systemctl poweroff >/dev/null 2>&1 || true
	if [ -n "$nspawn" ]; then
		for _ in $(seq 50); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.2; done
		kill "$nspawn" 2>/dev/null || true
		wait "$nspawn" 2>/dev/null || true
	fi
	unshare --mount sh -c 'mount -t cgroup2 none /sys/fs/cgroup 2>/dev/null &&
		find /sys/fs/cgroup/payload /sys/fs/cgroup/supervisor -depth -type d -exec rmdir {} + 2>/dev/null' || true
	rmdir /run/systemd/nspawn/propagate /run/systemd/nspawn /run/systemd/nspawn-root 2>/dev/null || true
	[ -z "$week" ] || rm -rf "$week"
	rm -rf "$scratch"
}
trap cleanup EXIT

command -v systemd-nspawn >/dev/null || exit 2
# The container's systemd needs a unified cgroup hierarchy: one mounted in a mount
# namespace of the container's own, where the machine mounts the legacy one.
unshare --mount --propagation private sh -c '
	[ "$(stat -f -c %T /sys/fs/cgroup)" = cgroup2fs ] || mount -t cgroup2 none /sys/fs/cgroup
	exec systemd-nspawn -q -D / --volatile=yes --bind-ro=/etc --bind=/var/spool/ftn \
		--private-network --register=no --keep-unit --machine=korvel-check \
		--console=passive -b -- --unit=basic.target' >"$scratch/nspawn.log" 2>&1 &
nspawn=$!
state=""
for _ in $(seq 150); do
	kill -0 "$nspawn" 2>/dev/null || break
	container=$(pgrep -P "$nspawn" -x systemd | head -n 1 || true)
	if [ -n "$container" ]; then
		state=$(inside systemctl is-system-running 2>/dev/null || true)
		case $state in running | degraded) break ;; esac
	fi
	sleep 0.2
done
case $state in
running | degraded) ;;
*)
	echo "unit_systemd: no container boots here ($state): $(tail -n 3 "$scratch/nspawn.log")" >&2
	exit 2
	;;
esac

# The week, korvel started by systemd as the instance for its directory.
cat >"$scratch/start" <<SH
#!/bin/sh
chown -R ftn:ftn "\$1"
unit=korvel-auto@\$(systemd-escape --path "\$1").service
status=0
nsenter -t $container -a systemctl start "\$unit" || status=\$?
nsenter -t $container -a journalctl -q -o cat -u "\$unit" >&2
exit \$status
SH
chmod +x "$scratch/start"
week=$(mktemp -d /var/spool/ftn/korvel-check.XXXXXX)
chown ftn:ftn "$week"
(cd "$tree" && AUTOPKGTEST_TMP="$week" debian/tests/weekly-run "$scratch/start") ||
	fail "the week fails as korvel-auto@.service: $(inside journalctl -q -o cat -u 'korvel-auto@*' | tail -n 20)"
rm -rf "$week"
week=""

# An instance whose directory does not exist fails with systemd's message, creating none.
missing=/var/spool/ftn/korvel-check-missing
unit=korvel-auto@$(systemd-escape --path "$missing").service
! inside systemctl start "$unit" 2>/dev/null || fail "$unit started"
[ ! -e "$missing" ] || fail "$unit created $missing"
inside journalctl -q -o cat -u "$unit" | grep -q 'No such file or directory' ||
	fail "$unit: $(inside journalctl -q -o cat -u "$unit")"

env=$(inside systemctl show -p Environment korvel-auto@var-spool-ftn.service)
[ "$env" = "Environment=KORVEL_DRIVE_C=/var/spool/ftn KORVEL_LOG_ROTATE=off" ] ||
	fail "the default directory's instance: $env"
env=$(inside systemctl show -p Environment korvel-auto@srv-fido.service)
[ "$env" = "Environment=KORVEL_DRIVE_C=/srv/fido" ] || fail "another directory's instance: $env"
inside systemctl start korvel-auto@var-spool-ftn.timer
inside systemctl list-timers --no-legend korvel-auto@var-spool-ftn.timer | grep -q 'korvel-auto@var-spool-ftn.service' ||
	fail "the timer does not wait to start the service"
inside systemctl stop korvel-auto@var-spool-ftn.timer
echo "unit_systemd: a week run by systemd as korvel-auto@.service, a missing directory refused, the timer waiting"
