#!/usr/bin/env bash
# Installs what the tests need (Debian packages), then builds Korvel twice, plainly and
# with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/deps.sh
ensure_packages cmake make g++ libdeflate-dev libgtest-dev libgmock-dev zip unzip

jobs=$(nproc)
for variant in plain sanitize; do
	flag=OFF
	[ "$variant" = sanitize ] && flag=ON
	cmake -S . -B "build/$variant" -G "Unix Makefiles" -DKORVEL_TESTS=ON -DKORVEL_SANITIZE=$flag
	cmake --build "build/$variant" -j"$jobs"
	ctest --test-dir "build/$variant" --output-on-failure -j"$jobs"
done
