#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Usage: scripts/test.sh            (build dir: build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TICKWELL_BUILD_DIR:-$root/build}
jobs=$(nproc)
# Clones in other folders share compiled objects: ccache hashes paths
# relative to the checkout, not the folder it sits in.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
# Tests never need a display: widgets use the offscreen platform, the
# end-to-end tests start their own Xvfb.
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 -LE tsan

# The Debian package, made from this build and checked, offline.
TICKWELL_BUILD_DIR=$build "$root/scripts/package.sh"

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
# Leaks inside system libraries are suppressed by library name
# (scripts/lsan.supp); Tickwell's own never are.
asan=${build}-asan
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTICKWELL_ASAN=ON -DTICKWELL_BUILD_BENCH=OFF
cmake --build "$asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0 \
  ctest --test-dir "$asan" --output-on-failure -j "$jobs" --timeout 900 -LE tsan

# Every reader of outside bytes: each fuzz target over its corpus, then a
# short bounded run (TICKWELL_FUZZ_SECONDS each).
fuzz=${build}-fuzz
cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTICKWELL_FUZZ=ON -DTICKWELL_BUILD_TESTS=OFF -DTICKWELL_BUILD_BENCH=OFF \
  -DTICKWELL_FUZZ_SECONDS="${TICKWELL_FUZZ_SECONDS:-5}"
cmake --build "$fuzz" -j "$jobs" --target tickwell_fuzzers
ctest --test-dir "$fuzz" --output-on-failure -j "$jobs" -L fuzz --no-tests=error --timeout 600

# The record and series locking is proved under ThreadSanitizer.
tsan=${build}-tsan
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DTICKWELL_TSAN=ON -DTICKWELL_BUILD_BENCH=OFF
cmake --build "$tsan" -j "$jobs" --target tsan_tests
ctest --test-dir "$tsan" --output-on-failure -L tsan --no-tests=error --timeout 600
