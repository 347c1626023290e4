#!/usr/bin/env bash
# Installs what the tests need (Debian packages), then builds Korvel twice, plainly and
# with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test in both builds;
# then builds the fuzz targets with clang and gives each a short run.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/deps.sh
ensure_packages cmake make g++ libdeflate-dev libgtest-dev libgmock-dev zip unzip
ensure_packages clang-16 libclang-rt-16-dev llvm-16

jobs=$(nproc)
for variant in plain sanitize; do
	flag=OFF
	[ "$variant" = sanitize ] && flag=ON
	cmake -S . -B "build/$variant" -G "Unix Makefiles" -DKORVEL_TESTS=ON -DKORVEL_SANITIZE=$flag
	cmake --build "build/$variant" -j"$jobs"
	ctest --test-dir "build/$variant" --output-on-failure -j"$jobs"
done

# The fuzz targets (fuzz/README.md): a short run of each, in parallel; a finding fails it.
if command -v clang++-16 >/dev/null; then
	cmake -S . -B build/fuzz -G "Unix Makefiles" -DKORVEL_TESTS=OFF -DKORVEL_FUZZ=ON \
		-DCMAKE_CXX_COMPILER=clang++-16
	cmake --build build/fuzz -j"$jobs"
	ctest --test-dir build/fuzz --output-on-failure -j"$jobs"
fi
