#!/bin/sh
# korvel-check on a generated ~128 MiB edition, each contender timed in turns beside its
# yardstick in the same run: the check of the edition beside cksum of the same file, the
# dry run of its nodediff beside korvel's own application of it. Prints the median of the
# paired ratios and the peak memory of both modes on a small and the large edition.
# Usage: bench/check_bench.sh [build directory]
#        (default: build; CHECK_BENCH_MB size, CHECK_BENCH_RUNS pairs, default 128 and 7)
set -eu
build=${1:-build}
for f in "$build/korvel" "$build/tools/korvel-check" "$build/tools/nlgen"; do
	[ -x "$f" ] || { echo "no $f: build korvel, korvel-check and nlgen first" >&2; exit 1; }
done
korvel=$(cd "$build" && pwd)/korvel
check=$(cd "$build/tools" && pwd)/korvel-check
nlgen=$(cd "$build/tools" && pwd)/nlgen
size_mb=${CHECK_BENCH_MB:-128}
runs=${CHECK_BENCH_RUNS:-7}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/korvel-check-bench-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/big" "$tmp/small"
(cd "$tmp/big" && "$nlgen" --seed 7 --bytes "${size_mb}M" >/dev/null)
(cd "$tmp/small" && "$nlgen" --seed 7 --bytes 1M >/dev/null)
export KORVEL_DRIVE_C="$tmp"

seconds() {
	start=$(date +%s.%N)
	"$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
	end=$(date +%s.%N)
	awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }'
}

median() {
	sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

peak_kb() {
	dir=$1
	shift
	(cd "$dir" && /usr/bin/time -f %M -o "$tmp/time.txt" "$@" >/dev/null 2>&1) || true
	cat "$tmp/time.txt"
}

cd "$tmp/big"
cat NODELIST.334 NODEDIFF.341 >/dev/null # into the page cache for every contender
: >"$tmp/pairs"
i=0
while [ "$i" -lt "$runs" ]; do
	c=$(seconds cksum NODELIST.334)
	v=$(seconds "$check" NODELIST.334)
	a=$(seconds "$korvel" NODEDIFF.341 NODELIST.334)
	rm -f NODELIST.341
	d=$(seconds "$check" NODEDIFF.341 NODELIST.334)
	echo "$c $v $a $d" >>"$tmp/pairs"
	i=$((i + 1))
done
[ ! -e NODELIST.341 ] || { echo "the dry run wrote NODELIST.341" >&2; exit 1; }

cksum_s=$(awk '{ print $1 }' "$tmp/pairs" | median)
check_s=$(awk '{ print $2 }' "$tmp/pairs" | median)
apply_s=$(awk '{ print $3 }' "$tmp/pairs" | median)
dry_s=$(awk '{ print $4 }' "$tmp/pairs" | median)
check_ratio=$(awk '{ print $2 / $1 }' "$tmp/pairs" | median)
dry_ratio=$(awk '{ print $4 / $3 }' "$tmp/pairs" | median)

check_big_kb=$(peak_kb "$tmp/big" "$check" NODELIST.334)
check_small_kb=$(peak_kb "$tmp/small" "$check" NODELIST.334)
dry_big_kb=$(peak_kb "$tmp/big" "$check" NODEDIFF.341 NODELIST.334)
dry_small_kb=$(peak_kb "$tmp/small" "$check" NODEDIFF.341 NODELIST.334)

list_bytes=$(wc -c <NODELIST.334)
diff_bytes=$(wc -c <NODEDIFF.341)
awk -v lb="$list_bytes" -v db="$diff_bytes" -v n="$runs" \
	-v cs="$cksum_s" -v vs="$check_s" -v as="$apply_s" -v ds="$dry_s" \
	-v vr="$check_ratio" -v dr="$dry_ratio" \
	-v cb="$check_big_kb" -v csm="$check_small_kb" -v db2="$dry_big_kb" -v dsm="$dry_small_kb" 'BEGIN {
	mib = 1024 * 1024
	printf "edition %.1f MiB, nodediff %.1f MiB; page cache warm, medians of %d paired runs\n", \
		lb / mib, db / mib, n
	printf "%-44s %7.3f s\n", "cksum NODELIST.334", cs
	printf "%-44s %7.3f s  %5.2f x cksum\n", "korvel-check NODELIST.334", vs, vr
	printf "%-44s %7.3f s\n", "korvel NODEDIFF.341 NODELIST.334", as
	printf "%-44s %7.3f s  %5.2f x korvel\n", "korvel-check NODEDIFF.341 NODELIST.334", ds, dr
	printf "peak memory: check %d KiB (1 MiB edition: %d KiB), dry run %d KiB (%d KiB)\n", \
		cb, csm, db2, dsm
}'
