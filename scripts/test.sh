#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Usage: scripts/test.sh            (build dir: build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TICKWELL_BUILD_DIR:-$root/build}
jobs=$(nproc)

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
# Tests never need a display: widgets use the offscreen platform, the
# end-to-end tests start their own Xvfb.
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 -LE tsan

# The Debian package, made from this build and checked, offline.
TICKWELL_BUILD_DIR=$build "$root/scripts/package.sh"

# The record and series locking is proved under ThreadSanitizer.
tsan=${build}-tsan
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DTICKWELL_TSAN=ON -DTICKWELL_BUILD_BENCH=OFF
cmake --build "$tsan" -j "$jobs" --target tsan_tests
ctest --test-dir "$tsan" --output-on-failure -L tsan --no-tests=error --timeout 600
