#!/usr/bin/env bash
# Installs what the tests need (Debian packages), then builds Korvel twice, plainly and
# with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ libgtest-dev libgmock-dev zip unzip)
missing=()
for p in "${packages[@]}"; do
	dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
	sudo=""
	[ "$(id -u)" -eq 0 ] || sudo="sudo"
	$sudo apt-get update
	DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
for variant in plain sanitize; do
	flag=OFF
	[ "$variant" = sanitize ] && flag=ON
	cmake -S . -B "build/$variant" -G "Unix Makefiles" -DKORVEL_TESTS=ON -DKORVEL_SANITIZE=$flag
	cmake --build "build/$variant" -j"$jobs"
	ctest --test-dir "build/$variant" --output-on-failure -j"$jobs"
done
