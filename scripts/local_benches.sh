#!/usr/bin/env bash
# Starts N local benches: N quellinkd on 127.0.0.1, each on a port and in a
# folder of its own, and writes DIR/benches.toml, an inventory of them for
# a campaign (pytest --benches DIR/benches.toml).  Stays in the foreground
# and stops them on Ctrl-C or SIGTERM.
# Usage: scripts/local_benches.sh N DIR
#   N    number of benches, 1 to 64
#   DIR  folder for the inventory and the benches' folders (made if missing):
#        DIR/bench-K/quellinkd.log is bench K's log; DIR/bench-K/flash.bin and
#        DIR/bench-K/eeprom.bin keep its DUT's serial flash and EEPROM across
#        clients and runs, as a board's would
# Environment:
#   QUELLINKD   the daemon (default: build/bin/quellinkd of this tree, else the first on PATH)
#   BENCH_PORT  first port tried, 1024 to 65535 (default 10123); ports in use are skipped
set -euo pipefail

fail() {
  echo "local_benches.sh: $*" >&2
  exit 2
}

[ $# -eq 2 ] || fail "usage: scripts/local_benches.sh N DIR (N benches, 1 to 64; DIR for benches.toml and logs)"
count=$1
dir=$2
[[ $count =~ ^[0-9]{1,2}$ ]] && [ "$count" -ge 1 ] && [ "$count" -le 64 ] ||
  fail "N '$count' is not a number of benches from 1 to 64"
port=${BENCH_PORT:-10123}
[[ $port =~ ^[0-9]{1,5}$ ]] && [ "$port" -ge 1024 ] && [ "$port" -le 65535 ] ||
  fail "BENCH_PORT '$port' is not a port from 1024 to 65535"

top=$(cd "$(dirname "$0")/.." && pwd)
daemon=${QUELLINKD:-}
if [ -z "$daemon" ]; then
  if [ -x "$top/build/bin/quellinkd" ]; then
    daemon=$top/build/bin/quellinkd
  else
    daemon=$(command -v quellinkd) || fail "no quellinkd in $top/build/bin or on PATH: build the tree, or set QUELLINKD"
  fi
fi
[ -x "$daemon" ] || fail "QUELLINKD '$daemon' is not an executable file"
daemon=$(cd "$(dirname "$daemon")" && pwd)/$(basename "$daemon")
mkdir -p "$dir" || fail "cannot make the folder '$dir'"
dir=$(cd "$dir" && pwd)

# The sample firmware beside the daemon's bin/ folder: the build tree's, or an installed prefix's.
firmware=""
bin=$(dirname "$daemon")
for candidate in "$bin/../firmware/uwb-sim.xbv" "$bin/../share/benchkit/firmware/uwb-sim.xbv"; do
  if [ -f "$candidate" ]; then
    firmware=$(cd "$(dirname "$candidate")" && pwd)/uwb-sim.xbv
    break
  fi
done

# $1 as a TOML basic string.
toml_string() {
  local text=${1//\\/\\\\}
  printf '"%s"' "${text//\"/\\\"}"
}

pids=()
stop() {
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2> /dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
}
trap stop EXIT
trap 'stop; echo "local_benches.sh: stopped the benches" >&2; exit 130' INT
trap 'stop; exit 143' TERM

# Starts bench $1's daemon on $port; true once it serves, false when the
# port is taken; any other failure ends the script with the daemon's log.
start_bench() {
  local folder=$dir/bench-$1 pid deadline
  mkdir -p "$folder"
  (cd "$folder" && exec "$daemon" --port "$port" --flash-file "$folder/flash.bin" --eeprom-file "$folder/eeprom.bin" \
    2> quellinkd.log) &
  pid=$!
  deadline=$((SECONDS + 10))
  until grep -q "serving the virtual DUT on" "$folder/quellinkd.log" 2> /dev/null; do
    if ! kill -0 "$pid" 2> /dev/null; then
      wait "$pid" || true
      grep -q "cannot listen" "$folder/quellinkd.log" && return 1
      cat "$folder/quellinkd.log" >&2
      fail "bench-$1: $daemon --port $port ended at its start (log above)"
    fi
    [ $SECONDS -lt $deadline ] || fail "bench-$1: $daemon --port $port did not say it serves within 10 s"
    sleep 0.02
  done
  pids+=("$pid")
  echo "$pid" > "$folder/pid"
}

inventory="# $count local benches made by scripts/local_benches.sh; they run while it does."$'\n'
for ((k = 1; k <= count; k++)); do
  tries=0
  until start_bench "$k"; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] && [ "$port" -lt 65535 ] || fail "bench-$k: no free port among the 100 up to $port"
    port=$((port + 1))
  done
  inventory+=$'\n'"[[bench]]"$'\n'"name = \"bench-$k\""$'\n'
  inventory+="settings = \"SPITRANS=REMOTE SPIREMOTEIP=127.0.0.1 SPIREMOTEPORT=$port\""$'\n'
  [ -n "$firmware" ] && inventory+="firmware = $(toml_string "$firmware")"$'\n'
  inventory+="labels = [\"uwb\", \"local\"]"$'\n'
  port=$((port + 1))
done
printf '%s' "$inventory" > "$dir/benches.toml.tmp"
mv "$dir/benches.toml.tmp" "$dir/benches.toml"
echo "local_benches.sh: $count benches serving; inventory $dir/benches.toml; Ctrl-C stops them"
wait
