#!/bin/sh
# Times the applier on a generated ~100 MB edition and its nodediff beside a plain cp of
# the resulting new edition (best of three each), checks the result, and reports the peak
# memory of the run for a small and the large edition: it must not grow with the size.
# Usage: bench/apply_bench.sh [build directory]   (default: build; size: APPLY_BENCH_MB)
set -eu
build=${1:-build}
for f in "$build/korvel" "$build/tools/nlgen"; do
	[ -x "$f" ] || { echo "no $f: build the targets korvel and nlgen first" >&2; exit 1; }
done
korvel=$(cd "$build" && pwd)/korvel
nlgen=$(cd "$build/tools" && pwd)/nlgen
size_mb=${APPLY_BENCH_MB:-100}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/korvel-bench-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/big" "$tmp/small"
(cd "$tmp/big" && "$nlgen" --seed 7 --bytes "${size_mb}M" --next NEXT.341 >../big.txt)
(cd "$tmp/small" && "$nlgen" --seed 7 --bytes 1M --next NEXT.341 >../small.txt)

best_of_three() {
	best=
	for _ in 1 2 3; do
		start=$(date +%s.%N)
		"$@" >/dev/null 2>&1
		end=$(date +%s.%N)
		best=$(awk -v s="$start" -v e="$end" -v b="$best" \
			'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.3f", b }')
	done
	echo "$best"
}

# Peak resident memory in KiB of one applier run in a directory.
peak_kb() {
	(cd "$1" && KORVEL_DRIVE_C="$1" /usr/bin/time -f %M -o ../time.txt \
		"$korvel" NODEDIFF.341 NODELIST.334 >/dev/null 2>&1)
	cat "$1/../time.txt"
}

# The result must be the generator's next edition without its final Ctrl-Z.
check() {
	(cd "$1" && KORVEL_DRIVE_C="$1" "$korvel" NODEDIFF.341 NODELIST.334 >/dev/null 2>&1) ||
		{ echo "korvel failed in $1" >&2; exit 1; }
	size=$(wc -c <"$1/NEXT.341")
	head -c $((size - 1)) "$1/NEXT.341" | cmp -s - "$1/NODELIST.341" ||
		{ echo "the new edition in $1 differs from the generator's" >&2; exit 1; }
}

check "$tmp/small"
check "$tmp/big"
cd "$tmp/big"
cat NODELIST.334 NODEDIFF.341 >/dev/null # into the page cache for both contenders
apply_s=$(KORVEL_DRIVE_C="$tmp/big" best_of_three "$korvel" NODEDIFF.341 NODELIST.334)
cp_s=$(best_of_three cp NODELIST.341 CP.341)
small_kb=$(peak_kb "$tmp/small")
big_kb=$(peak_kb "$tmp/big")
cp_kb=$( /usr/bin/time -f %M cp NODELIST.341 CP.341 2>&1 >/dev/null)

list_bytes=$(wc -c <NODELIST.334)
diff_bytes=$(wc -c <NODEDIFF.341)
out_bytes=$(wc -c <NODELIST.341)
lines=$(wc -l <NODELIST.341)
awk -v lb="$list_bytes" -v db="$diff_bytes" -v ob="$out_bytes" -v n="$lines" \
	-v a="$apply_s" -v c="$cp_s" -v sk="$small_kb" -v bk="$big_kb" -v ck="$cp_kb" 'BEGIN {
	mib = 1024 * 1024
	printf "old edition %.1f MiB, nodediff %.1f MiB, new edition %.1f MiB (%d lines)\n", \
		lb / mib, db / mib, ob / mib, n
	printf "page cache warm, best of 3\n"
	printf "%-34s %8.3f s %8.1f MiB/s\n", "cp of the new edition", c, ob / mib / c
	printf "%-34s %8.3f s %8.1f MiB/s  %5.2f x cp\n", "korvel NODEDIFF.341 NODELIST.334", \
		a, ob / mib / a, a / c
	printf "peak memory: korvel %d KiB (1 MiB edition: %d KiB), cp %d KiB\n", bk, sk, ck
}'
