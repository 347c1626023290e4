#!/bin/sh
# The applier beside its yardsticks, in paired runs on a shared machine (medians quoted):
#  - a generated ~128 MiB edition and its nodediff: korvel's wall time beside cp of the new
#    edition, its CPU time beside a plain stdio applier's, its peak memory (also on a 1 MiB
#    edition: it must not grow with the size);
#  - an edition of the real FidoNet nodelist's size (2.8 MiB, generated) and the largest real
#    edition under the shared nodelist data: korvel from process start to exit beside cp of
#    its output.
# Usage: bench/apply_bench.sh [build directory]  (default: build; APPLY_BENCH_MB size,
# APPLY_BENCH_RUNS pairs, NODELIST_DATA the real data's directory)
set -eu
build=${1:-build}
for f in korvel tools/nlgen bench/bench_stdio_apply bench/bench_timed_run; do
	[ -x "$build/$f" ] || {
		echo "no $build/$f: build the targets korvel nlgen bench_stdio_apply bench_timed_run" >&2
		exit 1
	}
done
build=$(cd "$build" && pwd)
korvel=$build/korvel
timed=$build/bench/bench_timed_run
stdio=$build/bench/bench_stdio_apply
size_mb=${APPLY_BENCH_MB:-128}
runs=${APPLY_BENCH_RUNS:-7}
src=$(cd "$(dirname "$0")/.." && pwd)
data=${NODELIST_DATA:-}
for d in "$src/../shared/data/nodelists" "$src/../../shared/data/nodelists"; do
	[ -n "$data" ] || [ ! -d "$d" ] || data=$d
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/korvel-bench-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/big" "$tmp/small" "$tmp/fido"
(cd "$tmp/big" && "$build/tools/nlgen" --seed 7 --bytes "${size_mb}M" --next NEXT.341 >/dev/null)
(cd "$tmp/small" && "$build/tools/nlgen" --seed 7 --bytes 1M --next NEXT.341 >/dev/null)
(cd "$tmp/fido" && "$build/tools/nlgen" --seed 7 --bytes 2900K --next NEXT.341 >/dev/null)

# korvel in a directory with the given nodediff and nodelist, timed.
apply() { (cd "$1" && KORVEL_DRIVE_C="$1" "$timed" "$korvel" "$2" "$3"); }

# The result must be the expected edition without its final Ctrl-Z.
check() {
	apply "$1" "$2" "$3" >/dev/null || { echo "korvel failed in $1" >&2; exit 1; }
	size=$(wc -c <"$1/$4")
	head -c $((size - 1)) "$1/$4" | cmp -s - "$1/$5" ||
		{ echo "the new edition in $1 differs from $4" >&2; exit 1; }
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

check "$tmp/small" NODEDIFF.341 NODELIST.334 NEXT.341 NODELIST.341
check "$tmp/big" NODEDIFF.341 NODELIST.334 NEXT.341 NODELIST.341
cd "$tmp/big"
cat NODELIST.334 NODEDIFF.341 NODELIST.341 >/dev/null # into the page cache for all alike
: >pairs.txt
i=0
while [ "$i" -lt "$runs" ]; do
	k=$(apply "$tmp/big" NODEDIFF.341 NODELIST.334)
	c=$("$timed" cp NODELIST.341 CP.341)
	s=$("$timed" "$stdio" NODEDIFF.341 NODELIST.334 STDIO.341)
	d=$("$timed" sh -c 'cp NODELIST.341 CPD.341 && sync -d CPD.341')
	echo "$k $c $s $d" >>pairs.txt
	i=$((i + 1))
done
cmp -s NODELIST.341 STDIO.341 || { echo "the stdio applier disagrees" >&2; exit 1; }
wall_ratio=$(awk '{ print $1 / $5 }' pairs.txt | median)
cpu_ratio=$(awk '{ print ($2 + $3) / ($10 + $11) }' pairs.txt | median)
durable_ratio=$(awk '{ print $1 / $13 }' pairs.txt | median)
durable_s=$(awk '{ print $13 }' pairs.txt | median)
korvel_s=$(awk '{ print $1 }' pairs.txt | median)
cp_s=$(awk '{ print $5 }' pairs.txt | median)
korvel_cpu=$(awk '{ print $2 + $3 }' pairs.txt | median)
stdio_cpu=$(awk '{ print $10 + $11 }' pairs.txt | median)
big_kb=$(awk '{ print $4 }' pairs.txt | sort -n | tail -1)
small_kb=$(apply "$tmp/small" NODEDIFF.341 NODELIST.334 | awk '{ print $4 }')
out_mib=$(wc -c <NODELIST.341 | awk '{ printf "%.1f", $1 / 1048576 }')
lines=$(wc -l <NODELIST.341)

echo "generated edition: new edition $out_mib MiB ($lines lines), $runs paired runs, medians"
printf '%-40s %8.3f s\n' "cp of the new edition" "$cp_s"
printf '%-40s %8.3f s\n' "cp and sync -d of the new edition" "$durable_s"
printf '%-40s %8.3f s  %5.2f x cp, %5.2f x (cp + sync)\n' "korvel NODEDIFF.341 NODELIST.334" \
	"$korvel_s" "$wall_ratio" "$durable_ratio"
printf '%-40s %8.3f s\n' "CPU of the stdio applier" "$stdio_cpu"
printf '%-40s %8.3f s  %5.2f x the stdio applier\n' "CPU of korvel" "$korvel_cpu" "$cpu_ratio"
echo "peak memory of korvel: $big_kb KiB ($out_mib MiB edition), $small_kb KiB (1 MiB edition)"

# Start to exit in a directory holding one update, beside cp of its output.
start_to_exit() {
	cd "$1"
	list=$(ls NODELIST.*)
	diff=$(ls NODEDIFF.*)
	out=NODELIST.${diff#NODEDIFF.}
	check "$1" "$diff" "$list" "$3" "$out"
	: >pairs.txt
	i=0
	while [ "$i" -lt "$runs" ]; do
		k=$(apply "$1" "$diff" "$list")
		c=$("$timed" cp "$out" CP.OUT)
		d=$("$timed" sh -c 'cp "$1" CPD.OUT && sync -d CPD.OUT' sh "$out")
		echo "$k $c $d" >>pairs.txt
		i=$((i + 1))
	done
	ratio=$(awk '{ print $1 / $5 }' pairs.txt | median)
	durable_ratio=$(awk '{ print $1 / $9 }' pairs.txt | median)
	korvel_s=$(awk '{ print $1 }' pairs.txt | median)
	cp_s=$(awk '{ print $5 }' pairs.txt | median)
	durable_s=$(awk '{ print $9 }' pairs.txt | median)
	peak_kb=$(awk '{ print $4 }' pairs.txt | sort -n | tail -1)
	mib=$(wc -c <"$out" | awk '{ printf "%.2f", $1 / 1048576 }')
	echo "$2: new edition $mib MiB, $runs paired runs, medians"
	printf '%-40s %8.4f s\n' "cp of the new edition" "$cp_s"
	printf '%-40s %8.4f s\n' "cp and sync -d of the new edition" "$durable_s"
	printf '%-40s %8.4f s  %5.2f x cp, %5.2f x (cp + sync)\n' "korvel $diff $list" \
		"$korvel_s" "$ratio" "$durable_ratio"
	echo "peak memory of korvel: $peak_kb KiB"
}

start_to_exit "$tmp/fido" "generated edition of the FidoNet nodelist's size" NEXT.341

[ -n "$data" ] || { echo "no real nodelist data found; set NODELIST_DATA"; exit 0; }
best=
best_size=0
for dir in "$data"/*/; do
	for l in "$dir"NODELIST.*; do
		[ -f "$l" ] || continue
		s=$(wc -c <"$l")
		[ "$s" -le "$best_size" ] || { best=$dir; best_size=$s; }
	done
done
[ -n "$best" ] || { echo "no real nodelist in $data"; exit 0; }
mkdir "$tmp/real"
cp "$best"NODELIST.* "$best"NODEDIFF.* "$best"expected.* "$tmp/real/"
start_to_exit "$tmp/real" "largest real edition, $(basename "$best")" "$(cd "$tmp/real" && ls expected.*)"
