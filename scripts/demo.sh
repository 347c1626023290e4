#!/usr/bin/env bash
# Installs what the build needs (Debian packages), builds Korvel and applies the bundled sample nodediff to its nodelist, in a scratch
# directory (never in the source tree).
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
. "$src/scripts/deps.sh"
ensure_packages cmake make g++ libdeflate-dev
cmake -S "$src" -B "$src/build/demo" -G "Unix Makefiles" -DKORVEL_TESTS=OFF >/dev/null
cmake --build "$src/build/demo" -j"$(nproc)" --target korvel
scratch="$(mktemp -d)"
cp "$src/sample/NODELIST.334" "$src/sample/NODEDIFF.341" "$scratch/"
cd "$scratch"
echo "Working in $scratch"
"$src/build/demo/korvel" NODEDIFF.341 NODELIST.334 && status=0 || status=$?
echo "Exit code: $status"
ls -l "$scratch"
exit "$status"
