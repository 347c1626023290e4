#!/usr/bin/env bash
# package_install.sh <build directory> <.deb>: installs the package on this machine as a
# sysop does (apt-get, as root), checks the installed tree, the user ftn and the log
# rotation, runs the package's autopkgtest against it (autopkgtest, null runner) and a
# week under the unit's sandbox (scripts/unit_sandbox.sh) and under systemd itself, as
# the unit (scripts/unit_systemd.sh), reinstalls it, removes it
# (its conffiles stay) and purges it (nothing stays but the user ftn and its home, as
# Debian's packages leave system users). A package left installed by an earlier check
# that was stopped is purged first. Run by scripts/package.sh.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build=$1 deb=$2
obj="$build/korvel/obj-$(dpkg-architecture -q DEB_HOST_MULTIARCH)"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
fail() {
	echo "package: $*" >&2
	exit 1
}
apt() { DEBIAN_FRONTEND=noninteractive $sudo apt-get -y -q --no-install-recommends "$@" >"$stage/apt.log" 2>&1 ||
	{ cat "$stage/apt.log" >&2; fail "apt-get $* failed"; }; }
stage=$(mktemp -d)
week=""
cleanup() {
	[ -z "$week" ] || $sudo rm -rf "$week"
	rm -rf "$stage"
}
trap cleanup EXIT

if dpkg-query -W -f='${Status}' korvel 2>/dev/null | grep -qv 'not-installed'; then
	echo "package: purging the korvel an earlier check left"
	apt purge korvel
fi

# What the package or its scripts may leave: each path it ships, whether it is there,
# and every file named after it where systemd, dpkg and logrotate keep their state.
shipped=$(dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }' | sed 's|/$||' | grep -v '^$')
state() {
	local path
	while IFS= read -r path; do
		[ -e "$path" ] && echo "$path"
	done <<<"$shipped"
	$sudo find /etc /var/lib /usr/lib/systemd /run -xdev -name '*korvel*' 2>/dev/null || true
}
before=$(state | sort -u)
ftn_before=$(getent passwd ftn || true)

apt install "$deb"
$sudo dpkg --verify korvel || fail "dpkg --verify finds the installed files changed"
ftn=$(getent passwd ftn) || fail "installing did not create the user ftn"
[ -n "$ftn_before" ] && [ "$ftn" != "$ftn_before" ] && fail "installing changed the user ftn: $ftn"
[ -n "$ftn_before" ] || [ "$(echo "$ftn" | cut -d: -f6)" = /var/spool/ftn ] || fail "ftn's home: $ftn"
home=$(echo "$ftn" | cut -d: -f6)
[ -d "$home" ] || fail "ftn's home $home is not there"
msgs=$($sudo logrotate -d /etc/logrotate.d/korvel 2>&1) || fail "logrotate -d fails: $msgs"
! grep -qi 'error' <<<"$msgs" || fail "logrotate -d: $msgs"
"$src/tests/install/installed_test.sh" "" /usr "$obj"
echo "package: installed; ftn is there, logrotate -d is clean"

# The autopkgtest, as Debian's CI runs it, against the installed package.
$sudo autopkgtest --no-built-binaries --output-dir="$stage/autopkgtest" "$build/korvel" -- null \
	>"$stage/autopkgtest.log" 2>&1 || { cat "$stage/autopkgtest.log" >&2; fail "the autopkgtest fails"; }
grep -q '^weekly-run  *PASS' "$stage/autopkgtest/summary" || fail "the autopkgtest: $(cat "$stage/autopkgtest/summary")"
echo "package: autopkgtest: $(cat "$stage/autopkgtest/summary")"

# The same week, korvel started as the unit starts it, under the unit's sandbox, in a
# directory below ftn's home (PrivateTmp= hides /tmp).
week=$($sudo mktemp -d "$home/korvel-check.XXXXXX")
$sudo chown ftn:ftn "$week"
(cd "$build/korvel" && $sudo env AUTOPKGTEST_TMP="$week" debian/tests/weekly-run "$src/scripts/unit_sandbox.sh") ||
	fail "the week under the unit's sandbox fails"
$sudo rm -rf "$week"
week=""
echo "package: the same week under the unit's sandbox, as far as a shell reproduces it"
# And under systemd itself, in a container booted from this machine's /usr.
status=0
$sudo "$src/scripts/unit_systemd.sh" "$build/korvel" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 2 ] || fail "korvel-auto@.service under systemd fails"
[ "$status" -eq 0 ] || echo "package: no systemd container boots here: the unit checked under the sandbox above alone"

apt install --reinstall "$deb"
$sudo dpkg --verify korvel || fail "dpkg --verify after reinstalling"
left() { comm -13 <(echo "$before") <(state | sort -u) | tr '\n' ' '; }
gone() { comm -23 <(echo "$before") <(state | sort -u) | tr '\n' ' '; }
apt remove korvel
# dpkg keeps its list of the conffiles it leaves.
[ "$(left)" = "/etc/default/korvel /etc/logrotate.d/korvel /var/lib/dpkg/info/korvel.list " ] ||
	fail "removal leaves $(left)"
apt purge korvel
[ -z "$(left)" ] || fail "purging leaves $(left)"
[ -z "$(gone)" ] || fail "purging took away $(gone)"
[ "$(getent passwd ftn)" = "$ftn" ] || fail "the user ftn did not stay as it was"
echo "package: reinstalled, removed (the conffiles stay), purged (the user ftn stays)"
