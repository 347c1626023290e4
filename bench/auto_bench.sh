#!/bin/sh
# Times a whole `korvel -AUTO` run that unpacks and applies three zipped nodediffs of
# realistic size (three nets, editions of AUTO_BENCH_KB KiB, 800 by default) beside its
# yardsticks, run in turns in the same script: the three unzip commands alone, and the
# three applications alone (korvel NODEDIFF NODELIST). Prints the medians of
# AUTO_BENCH_ROUNDS rounds (default 9) and Korvel's share of the run.
# Usage: bench/auto_bench.sh [build directory]   (default: build)
set -eu
build=${1:-build}
for f in "$build/korvel" "$build/tools/nlgen" "$build/tools/korvel-arcdat" "$build/z/COMMAND.COM"; do
	[ -e "$f" ] || { echo "no $f: build korvel, nlgen, korvel-arcdat and command_com first" >&2; exit 1; }
done
command -v zip >/dev/null && command -v unzip >/dev/null ||
	{ echo "zip and unzip are needed" >&2; exit 1; }
korvel=$(cd "$build" && pwd)/korvel
nlgen=$(cd "$build/tools" && pwd)/nlgen
arcdat=$(cd "$build/tools" && pwd)/korvel-arcdat
kb=${AUTO_BENCH_KB:-800}
rounds=${AUTO_BENCH_ROUNDS:-9}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/korvel-autobench-XXXXXX")
trap '[ -n "${AUTO_BENCH_KEEP:-}" ] || rm -rf "$tmp"' EXIT
fido=$tmp/fido
mkdir -p "$fido" "$tmp/src" "$tmp/unzipped" "$tmp/apply"
"$arcdat" -d "$fido/BRISKEL/DATA" write --debian >/dev/null

# Three nets, each an edition of day 334 and its nodediff to day 341, zipped as the
# nodediff arrives.
cfg=
for net in 1 2 3; do
	(cd "$tmp/src" && "$nlgen" --seed "$net" --bytes "${kb}K" --list "LIST$net.334" \
		--diff "DIFF$net.341" >/dev/null)
	(cd "$tmp/src" && zip -q -j "DIFF$net.Z41" "DIFF$net.341")
	cfg="$cfg
NODEDIFF=DIFF$net.Z*
DIFFFILE=YES
TARGETLIST=LIST$net
KILLDIFF=YES
KILLOLDLIST=YES
ENDDIFF"
done
printf 'INBOUND=C:\\IN\nNODELIST=C:\\NL%s\n' "$cfg" | sed 's/$/\r/' >"$fido/KORVEL.CFG"

# A fresh inbound and nodelist directory for each run, outside the timing.
prepare() {
	rm -rf "$fido/IN" "$fido/NL" "$tmp/unzipped"/* "$tmp/apply"/*
	mkdir -p "$fido/IN" "$fido/NL"
	for net in 1 2 3; do
		cp "$tmp/src/DIFF$net.Z41" "$fido/IN/"
		cp "$tmp/src/LIST$net.334" "$fido/NL/"
		cp "$tmp/src/LIST$net.334" "$tmp/src/DIFF$net.341" "$tmp/apply/"
	done
}

seconds() {
	start=$(date +%s.%N)
	"$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
	end=$(date +%s.%N)
	awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}

auto_run() {
	cd "$fido" && KORVEL_DRIVE_C="$fido" "$korvel" -AUTO
}
unzips() {
	cd "$tmp/unzipped" && for net in 1 2 3; do
		unzip -o -j "$fido/IN/DIFF$net.Z41" '*.*' >/dev/null || return 1
	done
}
applies() {
	cd "$tmp/apply" && for net in 1 2 3; do
		KORVEL_DRIVE_C="$tmp/apply" "$korvel" "DIFF$net.341" "LIST$net.334" || return 1
	done
}

# One check that the run did its work: three new editions, equal to the explicit ones.
prepare
seconds auto_run >/dev/null
seconds applies >/dev/null
for net in 1 2 3; do
	cmp -s "$fido/NL/LIST$net.341" "$tmp/apply/LIST$net.341" ||
		{ echo "the automatic run's LIST$net.341 differs" >&2; exit 1; }
done
[ ! -e "$fido/!99" ] || { echo "the work directory was left behind" >&2; exit 1; }

: >"$tmp/auto.txt"
: >"$tmp/unzip.txt"
: >"$tmp/apply.txt"
i=0
while [ "$i" -lt "$rounds" ]; do
	prepare
	seconds unzips >>"$tmp/unzip.txt"
	seconds applies >>"$tmp/apply.txt"
	seconds auto_run >>"$tmp/auto.txt"
	i=$((i + 1))
done

median() { sort -n "$1" | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
auto_s=$(median "$tmp/auto.txt")
unzip_s=$(median "$tmp/unzip.txt")
apply_s=$(median "$tmp/apply.txt")
list_bytes=$(wc -c <"$tmp/src/LIST1.334")
diff_bytes=$(wc -c <"$tmp/src/DIFF1.341")
zip_bytes=$(wc -c <"$tmp/src/DIFF1.Z41")
awk -v t="$auto_s" -v u="$unzip_s" -v a="$apply_s" -v r="$rounds" \
	-v lb="$list_bytes" -v db="$diff_bytes" -v zb="$zip_bytes" 'BEGIN {
	printf "three nets: edition %d KiB, nodediff %d KiB, zipped %d KiB each\n", \
		lb / 1024, db / 1024, zb / 1024
	printf "medians of %d rounds, run in turns\n", r
	printf "%-40s %8.4f s\n", "three unzip commands alone", u
	printf "%-40s %8.4f s\n", "three applications alone (korvel A B)", a
	printf "%-40s %8.4f s\n", "korvel -AUTO, the whole run", t
	printf "share of Korvel in the run (all but unzip): %5.1f %%\n", 100 * (t - u) / t
	printf "the automatic mode itself (all but unzip and applying): %5.1f %%\n", \
		100 * (t - u - a) / t
}'
