#!/usr/bin/env bash
# Builds the Debian package as Debian builds it (dpkg-buildpackage from debian/, in a copy
# of the tree, the tests left to scripts/test.sh) and checks it: twice, in two
# directories, for the same .deb byte for byte; lintian --pedantic with no error or
# warning; the metadata; the units (systemd-analyze verify, and security at most 1.8 for
# an instance); the creation of the user ftn, in a mount namespace of its own; the
# unpacked tree and a cmake --install (tests/install/installed_test.sh); the manual pages.
# Then, as root, on this machine: installs it, runs its autopkgtest, a week under the
# unit's sandbox as far as a shell reproduces it and one under systemd in a container,
# reinstalls, removes and purges it, and sees the system left as it was, but for the
# user ftn. Leaves build/package/korvel_<version>_<arch>.deb.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
. "$src/scripts/deps.sh"
ensure_packages dpkg-dev debhelper lintian autopkgtest logrotate systemd systemd-container \
	adduser passwd util-linux procps file mandoc groff-base binutils unzip zip
ensure_build_deps "$src" nocheck

build="$src/build/package"
jobs=${KORVEL_JOBS:-$(nproc)}
fail() {
	echo "package: $*" >&2
	exit 1
}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# One package build in <dir>/<name>, from the tree's files as git knows them (or all but
# build/ outside a checkout); the .deb files land in <dir>.
build_in() {
	local dir=$1 tree=$1/$2
	mkdir -p "$tree"
	if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
		(cd "$src" && git ls-files -z --cached --others --exclude-standard |
			while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
			tar -c --null -T -) | tar -x -C "$tree"
	else
		tar -C "$src" --exclude=./build -c . | tar -x -C "$tree"
	fi
	(cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -us -uc -b \
		>"$dir/build.log" 2>&1) || { tail -n 40 "$dir/build.log" >&2; fail "dpkg-buildpackage failed in $tree"; }
}

rm -rf "$build"
build_in "$build" korvel
build_in "$build/again" korvel-built-elsewhere
for first in "$build"/*.deb; do
	cmp "$first" "$build/again/$(basename "$first")" ||
		fail "two builds of the same tree differ: $(basename "$first")"
done
debs=("$build"/korvel_*.deb)
deb=${debs[0]}
echo "package: $deb, the same from two builds in two directories"

lint=$(lintian --pedantic --fail-on error,warning "$build"/korvel_*.changes 2>&1) && status=0 || status=$?
grep -v '^running with root privileges' <<<"$lint" || true
[ "$status" -eq 0 ] || fail "lintian reports an error or a warning"
echo "package: lintian --pedantic finds no error and no warning"

field() { dpkg-deb -f "$deb" "$1"; }
version=$(sed -n 's/.*VersionText{"v\([^"]*\)"}.*/\1/p' "$src/driver/banner.h")
[ "$(field Package)" = korvel ] || fail "Package: $(field Package)"
[ -n "$version" ] && [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), banner $version"
[ "$(cd "$src" && dpkg-parsechangelog -S Version)" = "$version" ] || fail "debian/changelog is not at $version"
[ "$(field Section)" = net ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[[ "$(field Depends)" == "adduser, libc6 (>="* ]] || fail "Depends: $(field Depends)"
[ "$(field Recommends)" = "moreutils, unzip" ] || fail "Recommends: $(field Recommends)"
[ "$(field Suggests)" = "arc, arj, lhasa, nomarch, unrar-free | unar, zip" ] || fail "Suggests: $(field Suggests)"
dbgsym=("$build"/korvel-dbgsym_*.deb)
[ -f "${dbgsym[0]}" ] || fail "no korvel-dbgsym package"
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles)" = \
	"$(printf '/etc/default/korvel\n/etc/logrotate.d/korvel')" ] || fail "the conffiles are not the two in /etc"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dpkg-deb -x "$deb" "$stage/deb"
dpkg-deb -e "$deb" "$stage/control"
outside=$(cd "$stage/deb" && find . -mindepth 1 -not -path './usr' -not -path './usr/*' -not -path './etc' \
	-not -path './etc/default' -not -path ./etc/default/korvel -not -path ./etc/logrotate.d \
	-not -path ./etc/logrotate.d/korvel)
[ -z "$outside" ] || fail "files outside /usr and the conffiles: $outside"
# Stripped, and no build directory or build time in the files.
for program in usr/bin/korvel usr/bin/korvel-check usr/bin/korvel-arcdat usr/lib/korvel/z/COMMAND.COM; do
	file "$stage/deb/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
! grep -rqF "$build" "$stage/deb" || fail "the build directory is named in $(grep -rlF "$build" "$stage/deb")"
"$src/tests/install/installed_test.sh" "$stage/deb" /usr "$build/korvel/obj-$(dpkg-architecture -q DEB_HOST_MULTIARCH)"
DESTDIR="$stage/destdir" cmake --install "$build/korvel/obj-$(dpkg-architecture -q DEB_HOST_MULTIARCH)" \
	--prefix /opt/korvel >/dev/null
"$src/tests/install/installed_test.sh" "$stage/destdir" /opt/korvel \
	"$build/korvel/obj-$(dpkg-architecture -q DEB_HOST_MULTIARCH)"

# The units as systemd reads them, in a root of their own (no running systemd needed):
# the unpacked package and the system's targets. The instance of the default FidoNet
# directory, with its drop-in, is hardened at least as binkd.service (1.8).
mkdir -p "$stage/units/usr/lib/systemd/system"
cp -a "$stage/deb/." "$stage/units/"
cp /usr/lib/systemd/system/*.target "$stage/units/usr/lib/systemd/system/"
name=korvel-auto@$(systemd-escape --path /var/spool/ftn)
msgs=$(systemd-analyze verify --man=no --root="$stage/units" "$name.service" "$name.timer" 2>&1) ||
	fail "systemd-analyze verify fails: $msgs"
[ -z "$msgs" ] || fail "systemd-analyze verify finds fault with the units: $msgs"
exposure=$(systemd-analyze security --offline=true --root="$stage/units" "$name.service" 2>&1 |
	sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
[ -n "$exposure" ] && awk -v e="$exposure" 'BEGIN { exit !(e <= 1.8) }' ||
	fail "systemd-analyze security rates $name.service ${exposure:-unknown}, above 1.8"
echo "package: the units verified, $name.service exposed $exposure"

# The user ftn as the package's postinst creates it, in a mount namespace whose /etc
# and /var/spool are copies: created when absent (a system user and group, home
# /var/spool/ftn), left alone when present, and named once when its home differs.
cat >"$stage/users.sh" <<'SH'
set -eu
postinst=$1
mount --make-rprivate /
cp -a /etc "$2/etc"
mount --bind "$2/etc" /etc
mount -t tmpfs tmpfs /var/spool
if getent passwd ftn >/dev/null; then deluser --quiet ftn >/dev/null; fi
if getent group ftn >/dev/null; then delgroup --quiet ftn >/dev/null; fi
sh "$postinst" configure "" >"$2/out" 2>&1 || { cat "$2/out"; exit 1; }
entry=$(getent passwd ftn) || { echo "ftn was not created"; exit 1; }
uid=$(echo "$entry" | cut -d: -f3)
[ "$uid" -lt 1000 ] || [ "$uid" -eq 64000 ] || { echo "ftn is no system user: $entry"; exit 1; }
[ "$(echo "$entry" | cut -d: -f6)" = /var/spool/ftn ] || { echo "ftn's home: $entry"; exit 1; }
[ "$(id -gn ftn)" = ftn ] || { echo "ftn's group is $(id -gn ftn)"; exit 1; }
[ "$(stat -c %U:%G /var/spool/ftn)" = ftn:ftn ] || { echo "/var/spool/ftn: $(stat -c %U:%G /var/spool/ftn)"; exit 1; }
cp /etc/passwd "$2/passwd"
sh "$postinst" configure 1.38a >"$2/out" 2>&1
cmp -s /etc/passwd "$2/passwd" && [ ! -s "$2/out" ] || { echo "a second configure changed ftn: $(cat "$2/out")"; exit 1; }
usermod -d /home/fido ftn
cp /etc/passwd "$2/passwd"
sh "$postinst" configure "" >"$2/out" 2>&1
cmp -s /etc/passwd "$2/passwd" || { echo "an existing ftn was changed"; exit 1; }
[ "$(cat "$2/out")" = "korvel: the existing user ftn has the home /home/fido, not /var/spool/ftn; it is left as it is" ] ||
	{ echo "an existing ftn with another home: $(cat "$2/out")"; exit 1; }
sh "$postinst" configure 1.38a >"$2/out" 2>&1
[ ! -s "$2/out" ] || { echo "said again on upgrade: $(cat "$2/out")"; exit 1; }
SH
mkdir "$stage/users"
msgs=$($sudo unshare --mount sh "$stage/users.sh" "$stage/control/postinst" "$stage/users" 2>&1) ||
	fail "the user ftn: $msgs"
echo "package: ftn created when absent, an existing one left alone and named once"

# The manual pages: no warning from mandoc (its style notes name pages this machine may
# lack) nor from groff.
for page in "$src"/man/*.[1-9]; do
	mandoc -T lint -W warning "$page" || fail "mandoc warns about $page"
	msgs=$(groff -mandoc -ww -z "$page" 2>&1)
	[ -z "$msgs" ] || fail "groff warns about $page: $msgs"
done
echo "package: manual pages clean"

# The rest installs the package on this machine: root only.
if [ -n "$sudo" ] && ! sudo -n true 2>/dev/null; then
	echo "package: not root: the install, the autopkgtest and the removal not checked"
	exit 0
fi
"$src/scripts/package_install.sh" "$build" "$deb"
