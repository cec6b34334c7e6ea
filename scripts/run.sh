#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tickwell.
#
#   scripts/run.sh          against the live quote services; the settings
#                           live beside the program (build/mainwin/tickwell.db)
#   scripts/run.sh --demo   against tickwell-market, the simulated market on
#                           127.0.0.1, with settings of its own (build/demo/)
#
# Ctrl+C (or closing Tickwell) ends everything it started, cleanly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TICKWELL_BUILD_DIR:-$root/build}

demo=false
case "${1:-}" in
  "") ;;
  --demo) demo=true ;;
  *) echo "usage: $0 [--demo]" >&2; exit 2 ;;
esac

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tickwell tickwell-hosts tickwell-market

children=()
cleanup() {
  trap - EXIT INT TERM
  # Tickwell saves its state when asked to end; the market just stops.
  for pid in "${children[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${children[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! $demo; then
  "$build/mainwin/tickwell" &
  children+=($!)
  wait "${children[0]}"
  exit
fi

# The demo runs a copy of the program in a folder of its own, so its
# settings store (beside the copy) never mixes with the user's.
folder=$build/demo
mkdir -p "$folder"
cp -f "$build/mainwin/tickwell" "$folder/tickwell"

portfile=$folder/market.port
: >"$portfile"
"$build/tools/market/tickwell-market" --port 0 --speed "${TICKWELL_DEMO_SPEED:-10}" \
  >"$portfile" 2>"$folder/market.log" &
children+=($!)
port=
for _ in $(seq 100); do
  port=$(head -n 1 "$portfile")
  [ -n "$port" ] && break
  kill -0 "${children[0]}" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "tickwell-market did not start; see $folder/market.log" >&2
  exit 1
fi
echo "Simulated market on 127.0.0.1:$port; settings in $folder"

"$build/tools/hosts/tickwell-hosts" "$folder/tickwell" "http://127.0.0.1:$port" >/dev/null
"$folder/tickwell" &
children+=($!)
wait "${children[1]}"
