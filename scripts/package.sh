#!/usr/bin/env bash
# Builds the Debian package as a packager does (a Release build with Debian's build
# flags in a fresh build directory, warnings not errors, no tests), checks its metadata,
# installs it and a `cmake --install` into staging roots, runs each installed korvel on the
# bundled sample from outside the source tree, and lints the manual pages. Leaves
# build/package/korvel_<version>_<arch>.deb.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
. "$src/scripts/deps.sh"
ensure_packages cmake make g++ libdeflate-dev dpkg-dev file mandoc groff-base systemd binutils

# Debian's build flags, hardening included, as a Debian package build passes them.
cd "$src"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS

build="$src/build/package"
rm -rf "$build"
cmake -S "$src" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/korvel_*.deb)
deb=${debs[0]}
echo "package: $deb"

fail() {
	echo "package: $*" >&2
	exit 1
}
field() { dpkg-deb -f "$deb" "$1"; }
version=$(sed -n 's/.*VersionText{"v\([^"]*\)"}.*/\1/p' "$src/driver/banner.h")
[ "$(field Package)" = korvel ] || fail "Package: $(field Package)"
[ -n "$version" ] && [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), banner $version"
[ "$(field Section)" = net ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
# Computed from the programs' shared libraries: the C library always, the C++ run-time
# and libdeflate when a program loads them rather than carrying them in itself.
[[ "$(field Depends)" == *"libc6 (>="* ]] || fail "Depends: $(field Depends)"
for program in korvel z/COMMAND.COM tools/korvel-check tools/korvel-arcdat; do
	needed=$(objdump -p "$build/$program" | awk '$1 == "NEEDED" { print $2 }')
	for pair in libstdc++:libstdc++6 libdeflate:libdeflate0; do
		if grep -q "^${pair%%:*}\." <<<"$needed" && [[ "$(field Depends)" != *"${pair#*:}"* ]]; then
			fail "Depends: $(field Depends) lacks ${pair#*:}, which $program loads"
		fi
	done
done
[ "$(field Suggests)" = "zip, unzip, arj, arc, lhasa, unrar-free | unar, nomarch" ] ||
	fail "Suggests: $(field Suggests)"
[ "$(field Recommends)" = "moreutils" ] || fail "Recommends: $(field Recommends)"
[ "$(field Description | wc -l)" -gt 2 ] || fail "Description: $(field Description)"
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' |
	grep -v -e '^\./$' -e '^\./usr/' -e '^\./etc/$' -e '^\./etc/default/$' -e '^\./etc/default/korvel$' || true)
[ -z "$outside" ] || fail "files outside /usr and /etc/default/korvel: $outside"
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles)" = /etc/default/korvel ] ||
	fail "/etc/default/korvel is not the one conffile"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dpkg-deb -x "$deb" "$stage/deb"
"$src/tests/install/installed_test.sh" "$stage/deb" /usr "$build"
# The units as systemd reads them, in a root of their own (no running systemd needed):
# the unpacked package and the system's targets they depend on.
mkdir -p "$stage/units/usr/lib/systemd/system"
cp -a "$stage/deb/." "$stage/units/"
cp /usr/lib/systemd/system/*.target "$stage/units/usr/lib/systemd/system/"
systemd-analyze verify --man=no --root="$stage/units" \
	/usr/lib/systemd/system/korvel-auto.service /usr/lib/systemd/system/korvel-auto.timer ||
	fail "systemd-analyze verify finds fault with the units"
echo "package: systemd units verified"

# Installed by dpkg into a root of its own, removed and purged: removal leaves only the
# conffile, purging nothing.
dpkgroot="$stage/dpkg"
mkdir -p "$dpkgroot/var/lib/dpkg/info" "$dpkgroot/var/lib/dpkg/updates"
touch "$dpkgroot/var/lib/dpkg/status"
left() { (cd "$dpkgroot" && find . -mindepth 1 -not -path './var' -not -path './var/*' | sort | tr '\n' ' '); }
dpkg --root="$dpkgroot" --force-depends --force-script-chrootless -i "$deb" >/dev/null 2>&1 ||
	fail "dpkg cannot install the package"
dpkg --root="$dpkgroot" --force-script-chrootless -r korvel >/dev/null
[ "$(left)" = "./etc ./etc/default ./etc/default/korvel " ] || fail "removal leaves $(left)"
dpkg --root="$dpkgroot" --force-script-chrootless --purge korvel >/dev/null
[ -z "$(left)" ] || fail "purging leaves $(left)"
echo "package: removal leaves the conffile alone, purging nothing"
DESTDIR="$stage/destdir" cmake --install "$build" --prefix /opt/korvel >/dev/null
"$src/tests/install/installed_test.sh" "$stage/destdir" /opt/korvel "$build"

# The manual pages: no warning from mandoc (its style notes name pages this machine may
# lack) nor from groff.
for page in "$src"/man/*.[1-9]; do
	mandoc -T lint -W warning "$page" || fail "mandoc warns about $page"
	msgs=$(groff -mandoc -ww -z "$page" 2>&1)
	[ -z "$msgs" ] || fail "groff warns about $page: $msgs"
done
echo "package: manual pages clean"
