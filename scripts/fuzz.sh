#!/usr/bin/env bash
# The long fuzz run: builds the fuzz targets (build-fuzz/) and runs each one
# for a million inputs (or the number given), one after another on one
# core. New inputs stay in build-fuzz/fuzz/found/<target>/; a crash leaves
# its input as build-fuzz/fuzz/<target>-crash-… and stops the run.
# Usage: scripts/fuzz.sh [runs] [target…]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz=${TICKWELL_BUILD_DIR:-$root/build}-fuzz
runs=${1:-1000000}
shift || true

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTICKWELL_FUZZ=ON -DTICKWELL_BUILD_TESTS=OFF -DTICKWELL_BUILD_BENCH=OFF
cmake --build "$fuzz" -j "$(nproc)" --target tickwell_fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi
export QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
for t in "${targets[@]}"; do
  mkdir -p "$fuzz/fuzz/found/$t"
  echo "== $t"
  "$fuzz/fuzz/$t" -runs="$runs" -dict="$root/fuzz/$t.dict" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$fuzz/fuzz/$t-" "$fuzz/fuzz/found/$t" "$root/fuzz/corpus/$t"
done
