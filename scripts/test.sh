#!/usr/bin/env bash
# Installs what the tests need (Debian packages), then builds Korvel three times, warnings
# as errors: a g++ Release build, a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and a clang++ Debug build; runs every test in each; builds the
# fuzz targets with clang and gives each a short run; then builds, installs and checks the
# Debian package (scripts/package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/deps.sh
ensure_packages cmake make g++ clang libdeflate-dev libgtest-dev libgmock-dev zip unzip
ensure_packages clang-16 libclang-rt-16-dev llvm-16
# The archivers the automatic mode's end-to-end tests pack and unpack with.
ensure_packages arj arc lhasa unar
# A real mailer (crashlist, crashgetnode; crashwrite posts the run's report) and chronic for the crontab line of the manual.
ensure_packages crashmail moreutils

jobs=$(nproc)
for variant in plain sanitize clang; do
	case "$variant" in
	plain) options=(-DCMAKE_BUILD_TYPE=Release -DKORVEL_SANITIZE=OFF) ;;
	sanitize) options=(-DKORVEL_SANITIZE=ON) ;;
	clang) options=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=OFF) ;;
	esac
	cmake -S . -B "build/$variant" -G "Unix Makefiles" -DKORVEL_TESTS=ON -DKORVEL_WERROR=ON "${options[@]}"
	cmake --build "build/$variant" -j"$jobs"
	ctest --test-dir "build/$variant" --output-on-failure -j"$jobs"
done

# The fuzz targets (fuzz/README.md): a short run of each, in parallel; a finding fails it.
if command -v clang++-16 >/dev/null; then
	cmake -S . -B build/fuzz -G "Unix Makefiles" -DKORVEL_TESTS=OFF -DKORVEL_FUZZ=ON \
		-DKORVEL_WERROR=ON -DCMAKE_CXX_COMPILER=clang++-16
	cmake --build build/fuzz -j"$jobs"
	ctest --test-dir build/fuzz --output-on-failure -j"$jobs"
fi

scripts/package.sh
