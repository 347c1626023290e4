#!/bin/sh
# Times FileCrc32, VerifiedCopy and PlainCopy on a ~100 MB file beside cksum and cp of the
# same file, in turns (CRC_COPY_RUNS rounds of each, default 7), and prints the medians of
# the times and of the paired ratios.
# Usage: bench/crc_copy.sh [build directory]   (default: build)
set -eu
build=${1:-build}
bin="$build/bench/bench_crc_copy"
timed="$build/bench/bench_timed_run"
for f in "$bin" "$timed"; do
	[ -x "$f" ] || { echo "no $f: build the targets bench_crc_copy bench_timed_run" >&2; exit 1; }
done
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
timed=$(cd "$(dirname "$timed")" && pwd)/$(basename "$timed")
size_mb=${CRC_COPY_MB:-100}
runs=${CRC_COPY_RUNS:-7}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/korvel-bench-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
head -c $((size_mb * 1024 * 1024)) /dev/urandom >"$tmp/BIG.DAT"
mkdir "$tmp/OUT"
cat "$tmp/BIG.DAT" >/dev/null # into the page cache for every contender alike

# One round: cksum, cp, then the program's three operations; one line of seconds.
: >"$tmp/rounds.txt"
i=0
while [ "$i" -lt "$runs" ]; do
	ck=$("$timed" cksum "$tmp/BIG.DAT" | awk '{ print $1 }')
	cp=$("$timed" cp "$tmp/BIG.DAT" "$tmp/OUT/CP.DAT" | awk '{ print $1 }')
	out=$(cd "$tmp" && KORVEL_DRIVE_C="$tmp" "$bin" BIG.DAT)
	crc=$(echo "$out" | awk '$1 == "FileCrc32" { print $3 }')
	verified=$(echo "$out" | awk '$1 == "VerifiedCopy" { print $3 }')
	[ "$verified" = true ] || { echo "VerifiedCopy failed" >&2; exit 1; }
	echo "$ck $cp $(echo "$out" | awk '{ printf "%s ", $2 }')" >>"$tmp/rounds.txt"
	i=$((i + 1))
done

# The checksum must be the standard CRC-32 of the file.
if command -v python3 >/dev/null; then
	want=$(python3 -c 'import sys, zlib
print("%08X" % (zlib.crc32(open(sys.argv[1], "rb").read()) & 0xFFFFFFFF))' "$tmp/BIG.DAT")
	[ "$want" = "$crc" ] || { echo "checksum $crc, expected $want" >&2; exit 1; }
fi
cmp -s "$tmp/BIG.DAT" "$tmp/OUT/BIG.DAT" || { echo "the copy differs" >&2; exit 1; }
cmp -s "$tmp/BIG.DAT" "$tmp/OUT/PLAIN.DAT" || { echo "the plain copy differs" >&2; exit 1; }

# Columns: cksum cp FileCrc32 VerifiedCopy PlainCopy.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk "{ print $1 }" "$tmp/rounds.txt" | median; }
ck=$(col '$1')
cp=$(col '$2')
crc=$(col '$3')
vc=$(col '$4')
pc=$(col '$5')
crc_r=$(col '$3 / $1')
pc_r=$(col '$5 / $2')
vc_r=$(col '$4 / $2')
vc_r2=$(col '$4 / ($2 + 2 * $1)')

awk -v mb="$size_mb" -v n="$runs" -v ck="$ck" -v cp="$cp" -v crc="$crc" -v vc="$vc" \
	-v pc="$pc" -v crc_r="$crc_r" -v pc_r="$pc_r" -v vc_r="$vc_r" -v vc_r2="$vc_r2" 'BEGIN {
	printf "file: %d MiB (page cache warm), %d rounds in turns, medians\n", mb, n
	printf "%-28s %8.3f s %8.1f MiB/s\n", "cksum", ck, mb / ck
	printf "%-28s %8.3f s %8.1f MiB/s  %5.2f x cksum\n", "FileCrc32", crc, mb / crc, crc_r
	printf "%-28s %8.3f s %8.1f MiB/s\n", "cp", cp, mb / cp
	printf "%-28s %8.3f s %8.1f MiB/s  %5.2f x cp\n", "PlainCopy", pc, mb / pc, pc_r
	printf "%-28s %8.3f s %8.1f MiB/s  %5.2f x cp, %5.2f x (cp + 2 cksum)\n", \
		"VerifiedCopy (2 CRC + copy)", vc, mb / vc, vc_r, vc_r2
}'
