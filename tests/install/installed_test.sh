#!/usr/bin/env bash
# Checks an installed Korvel: installed_test.sh <root> <prefix> <build directory>.
# <root><prefix> holds the installed tree (a DESTDIR staging root, an unpacked package, or
# "" for the machine itself); the build directory is the one it was installed from.
# Runs the installed korvel as a scheduler would (found along PATH, a bare environment, no
# terminal) on the bundled sample, in a scratch directory outside the source tree.
set -euo pipefail
root=$1 prefix=$2
build=$(cd "$3" && pwd)
src="$(cd "$(dirname "$0")/../.." && pwd)"
top="$root$prefix"
fail() {
	echo "installed_test ($top): $*" >&2
	exit 1
}

[ -x "$top/bin/korvel" ] || fail "bin/korvel is not installed"
# The README as it is, or compressed as the Debian package's tools compress documents.
readme="$top/share/doc/korvel/README.md"
{ cmp -s "$src/README.md" "$readme" || zcat "$readme.gz" 2>/dev/null | cmp -s - "$src/README.md"; } ||
	fail "the README is not installed"
cmp -s "$src/debian/copyright" "$top/share/doc/korvel/copyright" || fail "the licence is not installed"
grep -qx 'License: Expat' "$top/share/doc/korvel/copyright" || fail "the licence does not name Expat"
zcat "$top/share/doc/korvel/changelog.gz" | cmp -s - "$src/debian/changelog" || fail "no changelog"
for page in "$src"/man/*.[1-9]; do
	name=$(basename "$page")
	installed="$top/share/man/man${name##*.}/$name.gz"
	[ -f "$installed" ] || fail "the manual page $name is not installed"
	zcat "$installed" | cmp -s - "$page" || fail "the installed $name differs from man/$name"
done
while IFS= read -r tool; do
	[ -x "$top/bin/$(basename "$tool")" ] || fail "the companion tool $(basename "$tool") is not installed"
done < <(find "$build" -maxdepth 3 -type f -perm -u+x -name 'korvel-*')

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/nl"
cp "$src/sample/NODELIST.334" "$src/sample/NODEDIFF.341" "$scratch/nl/"
# Runs the installed korvel in the scratch nodelist directory; settings=(NAME=value ...)
# are its only environment beside PATH.
settings=()
run() {
	(cd "$scratch/nl" && env -i PATH="$top/bin:/usr/bin:/bin" "${settings[@]}" korvel "$@" \
		</dev/null >"$scratch/out" 2>"$scratch/err") && status=0 || status=$?
}

run NODEDIFF.341 NODELIST.334
[ "$status" -eq 0 ] || fail "exit code $status applying the sample: $(cat "$scratch/err")"
printf 'Applying NODEDIFF.341 to NODELIST.334... Done!\n\nNodes added: 2\n\n' |
	cmp -s - "$scratch/err" || fail "unexpected console text: $(cat "$scratch/err")"
[ ! -s "$scratch/out" ] || fail "standard output is not empty: $(cat "$scratch/out")"
# The generator's next edition, without its final Ctrl-Z, is what the nodediff gives.
(cd "$scratch" && "$build/tools/nlgen" --seed 6 --nodes 48 --year 2024 --day 334 \
	--list list --diff diff --next next >/dev/null)
head -c -1 "$scratch/next" | cmp -s - "$scratch/nl/NODELIST.341" || fail "NODELIST.341 is not the next edition"
[ "$(LC_ALL=C ls "$scratch/nl" | tr '\n' ' ')" = "NODEDIFF.341 NODELIST.334 NODELIST.341 " ] ||
	fail "unexpected files left: $(ls "$scratch/nl")"

# Again with -FORCE and C: mapped to the scratch directory, as the end-to-end tests run it.
cp "$scratch/nl/NODELIST.341" "$scratch/expected"
rm "$scratch/nl/NODELIST.341"
settings=(KORVEL_DRIVE_C="$scratch/nl")
run -force
[ "$status" -eq 0 ] || fail "exit code $status under -FORCE: $(cat "$scratch/err")"
cmp -s "$scratch/expected" "$scratch/nl/NODELIST.341" || fail "-FORCE wrote another edition"
settings=()

# Drive Z: is the installed command interpreter's directory, with no setting.
if [ -x "$build/z/COMMAND.COM" ]; then
	[ -x "$top/lib/korvel/z/COMMAND.COM" ] || fail "lib/korvel/z/COMMAND.COM is not installed"
	run 'Z:\NONE.341' 'Z:\COMMAND.COM'
	grep -qF 'NodeDiff file: Z:\NONE.341 not found!' "$scratch/err" ||
		fail "Z:\\COMMAND.COM is not found: $(cat "$scratch/err")"
else
	echo "installed_test: this build has no command interpreter; drive Z: not checked"
fi
# The automatic run's units, settings, log rotation and example, not enabled.
units="$top/lib/systemd/system"
unit="$units/korvel-auto@.service"
[ -f "$unit" ] && [ -f "$units/korvel-auto@.timer" ] || fail "the systemd units are not installed"
[ -f "$units/korvel-auto@var-spool-ftn.service.d/logrotate.conf" ] || fail "the default directory's drop-in is not installed"
grep -qx "ExecStart=$prefix/bin/korvel -auto" "$unit" || fail "the service does not start $prefix/bin/korvel"
grep -q '^#KORVEL_CHILD_TIMEOUT=1800$' "$root/etc/default/korvel" || fail "/etc/default/korvel is not installed"
grep -q '^/var/spool/ftn/KORVEL.LOG {$' "$root/etc/logrotate.d/korvel" || fail "/etc/logrotate.d/korvel is not installed"
example="$top/share/doc/korvel/examples/KORVEL.CFG"
grep -q 'korvel-arcdat write --debian' "$example" || fail "the example KORVEL.CFG is not installed"
enabled=$(find "$root/etc/systemd" -name 'korvel*' 2>/dev/null || true)
[ -z "$enabled" ] || fail "something is enabled: $enabled"

# The automatic run with the example configuration, started by its full path as cron
# starts it; then again with KORVEL_HOME from another directory. Nothing is created in
# the installed tree.
fido="$scratch/fido"
mkdir -p "$fido/INBOUND" "$fido/NODELIST"
cp "$example" "$fido/KORVEL.CFG"
cp "$src/sample/NODEDIFF.341" "$fido/INBOUND/"
cp "$src/sample/NODELIST.334" "$fido/NODELIST/"
(cd "$fido" && "$top/bin/korvel-arcdat" write --debian >/dev/null) || fail "korvel-arcdat cannot write the data files"
find "$top" | sort >"$scratch/tree"
(cd "$fido" && env -i PATH=/usr/bin:/bin KORVEL_DRIVE_C="$fido" "$top/bin/korvel" -auto \
	</dev/null >"$scratch/out" 2>"$scratch/err") && status=0 || status=$?
[ "$status" -eq 0 ] || fail "exit code $status of the automatic run: $(cat "$scratch/err")"
[ "$(ls "$fido/NODELIST")" = NODELIST.341 ] && [ -z "$(ls "$fido/INBOUND")" ] ||
	fail "the automatic run did not apply the nodediff: $(cat "$scratch/err")"
grep -q '^Nodelist report of .*: NODELIST.341 installed\.' "$fido/KORVEL.RPT" ||
	fail "no report of the week: $(cat "$fido/KORVEL.RPT")"
(cd / && env -i PATH=/usr/bin:/bin KORVEL_DRIVE_C="$fido" KORVEL_HOME="$fido" "$top/bin/korvel" -auto \
	</dev/null >"$scratch/out" 2>"$scratch/err") && status=0 || status=$?
[ "$status" -eq 0 ] && grep -qx 'Done!' "$scratch/err" || fail "exit code $status with KORVEL_HOME: $(cat "$scratch/err")"
[ "$(LC_ALL=C ls "$fido" | tr '\n' ' ')" = "BRISKEL INBOUND KORVEL.CFG KORVEL.LCK KORVEL.LOG KORVEL.RPT NODELIST " ] ||
	fail "unexpected files in the FidoNet directory: $(ls "$fido")"
find "$top" | sort | cmp -s - "$scratch/tree" || fail "the run created files in $top"
echo "installed_test: $top passed"
