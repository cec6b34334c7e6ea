#!/usr/bin/env bash
# For a machine with internet: one request to each remote service Tickwell
# uses with its default hosts, each reply read by Tickwell's own reader for
# it, and a table of what answered and what did not. Not part of the tests.
#
#   scripts/check-live.sh [--timeout MS]    (default 5000 per request)
#
# Exit status 0 when every service answered, 1 when one did not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TICKWELL_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tickwell-check-live >/dev/null

# The requests run at once, each within its time-out; the outer limit is
# only a guard against a resolver that ignores it.
status=0
timeout 90 "$build/tools/checklive/tickwell-check-live" "$@" || status=$?
case $status in
  0) ;;
  1) echo "Some services did not answer (see the table above)." >&2 ;;
  124) echo "The check did not end within 90 s; is the network or its name service hanging?" >&2 ;;
  *) echo "The check failed (status $status)." >&2 ;;
esac
exit "$status"
