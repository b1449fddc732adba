#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless through
# CTest; then the numeric and window tests once more under a Russian desktop locale.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OSTRAK_BUILD:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600
echo "== again under ru_RU.UTF-8 =="
LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 ctest --test-dir "$build" --output-on-failure -j2 --timeout 600 -L locale
