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

# Each stage's wall time, printed at the end (and when a stage fails).
stages=()
stage_start=$SECONDS
stage() {
  stages+=("$(printf '%-44s %5d s' "$1" $((SECONDS - stage_start)))")
  stage_start=$SECONDS
}
report() {
  echo "--- stage times"
  printf '%s\n' "${stages[@]}"
  echo "total: $SECONDS s"
}
trap report EXIT

"$root/scripts/install-deps.sh"
stage "packages"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
stage "plain build"
# Tests never need a display: widgets use the offscreen platform, the
# end-to-end tests start their own Xvfb.
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 -LE tsan
stage "plain tests"

# The Debian package, made from this build and checked, offline.
TICKWELL_BUILD_DIR=$build "$root/scripts/package.sh"
stage "package"

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
# Leaks inside system libraries are suppressed by library name
# (scripts/lsan.supp); Tickwell's own never are.
asan=${build}-asan
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTICKWELL_ASAN=ON -DTICKWELL_BUILD_BENCH=OFF
cmake --build "$asan" -j "$jobs"
stage "AddressSanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0 \
  ctest --test-dir "$asan" --output-on-failure -j "$jobs" --timeout 900 -LE tsan
stage "AddressSanitizer tests"

# Every reader of outside bytes: each fuzz target over its corpus, then a
# short bounded run (TICKWELL_FUZZ_SECONDS each).
fuzz=${build}-fuzz
cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTICKWELL_FUZZ=ON -DTICKWELL_BUILD_TESTS=OFF -DTICKWELL_BUILD_BENCH=OFF \
  -DTICKWELL_FUZZ_SECONDS="${TICKWELL_FUZZ_SECONDS:-5}"
cmake --build "$fuzz" -j "$jobs" --target tickwell_fuzzers
stage "fuzz build"
ctest --test-dir "$fuzz" --output-on-failure -j "$jobs" -L fuzz --no-tests=error --timeout 600
stage "fuzz runs"

# The record and series locking is proved under ThreadSanitizer.
tsan=${build}-tsan
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DTICKWELL_TSAN=ON -DTICKWELL_BUILD_BENCH=OFF
cmake --build "$tsan" -j "$jobs" --target tsan_tests
stage "ThreadSanitizer build"
ctest --test-dir "$tsan" --output-on-failure -L tsan --no-tests=error --timeout 600
stage "ThreadSanitizer tests"
