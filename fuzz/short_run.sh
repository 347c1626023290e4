#!/usr/bin/env bash
# One short run of a fuzz target, as the tests make it: a fresh work corpus in the build
# tree, the kept corpus and the fixed findings read alongside it (never written to), and
# any finding saved in the work directory. A finding ends the run with a non-zero code.
# Usage: short_run.sh <fuzz binary> <inputs to run> <work directory> <input directory>...
set -euo pipefail
binary=$1 runs=$2 work=$3
shift 3
rm -rf "$work"
mkdir -p "$work/corpus"
# The targets' scratch drives go to memory where there is a tmpfs, which is much faster
# for the trees the path targets make and remove.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
	export TMPDIR=/dev/shm
fi
# Findings are reported with source lines when the matching symbolizer is there.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && command -v llvm-symbolizer-16 >/dev/null; then
	export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-16)
fi
inputs=()
for dir in "$@"; do
	[ -d "$dir" ] && inputs+=("$dir")
done
exec "$binary" -runs="$runs" -seed=1 -timeout=10 -artifact_prefix="$work/" \
	-print_final_stats=1 "$work/corpus" "${inputs[@]}"
