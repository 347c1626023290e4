#!/bin/sh
# Times FileCrc32, VerifiedCopy and PlainCopy on a ~100 MB file beside cksum and cp of the
# same file, best of three runs each, and prints the times and the ratios.
# Usage: bench/crc_copy.sh [build directory]   (default: build)
set -eu
build=${1:-build}
bin="$build/bench/bench_crc_copy"
[ -x "$bin" ] || { echo "no $bin: build the target bench_crc_copy first" >&2; exit 1; }
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
size_mb=${CRC_COPY_MB:-100}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/korvel-bench-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
head -c $((size_mb * 1024 * 1024)) /dev/urandom >"$tmp/BIG.DAT"
mkdir "$tmp/OUT"

# Best of three wall-clock seconds of a command.
best_of_three() {
	best=
	for _ in 1 2 3; do
		start=$(date +%s.%N)
		"$@" >/dev/null
		end=$(date +%s.%N)
		best=$(awk -v s="$start" -v e="$end" -v b="$best" \
			'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.3f", b }')
	done
	echo "$best"
}

cat "$tmp/BIG.DAT" >/dev/null # into the page cache for every contender alike
cksum_s=$(best_of_three cksum "$tmp/BIG.DAT")
cp_s=$(best_of_three cp "$tmp/BIG.DAT" "$tmp/OUT/CP.DAT")

out=$(cd "$tmp" && KORVEL_DRIVE_C="$tmp" "$bin" BIG.DAT)
crc_s=$(echo "$out" | awk '$1 == "FileCrc32" { print $2 }')
crc=$(echo "$out" | awk '$1 == "FileCrc32" { print $3 }')
verified_s=$(echo "$out" | awk '$1 == "VerifiedCopy" { print $2 }')
verified=$(echo "$out" | awk '$1 == "VerifiedCopy" { print $3 }')
plain_s=$(echo "$out" | awk '$1 == "PlainCopy" { print $2 }')

# The checksum must be the standard CRC-32 of the file.
if command -v python3 >/dev/null; then
	want=$(python3 -c 'import sys, zlib
print("%08X" % (zlib.crc32(open(sys.argv[1], "rb").read()) & 0xFFFFFFFF))' "$tmp/BIG.DAT")
	[ "$want" = "$crc" ] || { echo "checksum $crc, expected $want" >&2; exit 1; }
fi
[ "$verified" = true ] || { echo "VerifiedCopy failed" >&2; exit 1; }
cmp -s "$tmp/BIG.DAT" "$tmp/OUT/BIG.DAT" || { echo "the copy differs" >&2; exit 1; }

awk -v mb="$size_mb" -v ck="$cksum_s" -v cp="$cp_s" -v crc="$crc_s" -v vc="$verified_s" \
	-v pc="$plain_s" 'BEGIN {
	printf "file: %d MiB (page cache warm), best of 3\n", mb
	printf "%-28s %8.3f s %8.1f MiB/s\n", "cksum", ck, mb / ck
	printf "%-28s %8.3f s %8.1f MiB/s  %5.2f x cksum\n", "FileCrc32", crc, mb / crc, crc / ck
	printf "%-28s %8.3f s %8.1f MiB/s\n", "cp", cp, mb / cp
	printf "%-28s %8.3f s %8.1f MiB/s  %5.2f x cp\n", "PlainCopy", pc, mb / pc, pc / cp
	printf "%-28s %8.3f s %8.1f MiB/s  %5.2f x cp, %5.2f x (cp + 2 cksum)\n", \
		"VerifiedCopy (2 CRC + copy)", vc, mb / vc, vc / cp, vc / (cp + 2 * ck)
}'
