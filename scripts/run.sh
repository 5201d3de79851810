#!/usr/bin/env bash
# Sets up, builds and runs the main job on the virtual DUT: the bring-up
# script examples/uwb_bringup.orv (connect, download the sample firmware,
# versions, radio on, transmit and receive parameters, receive counters).
# Usage: scripts/run.sh [TRANSPORT]   e.g. scripts/run.sh 'SPITRANS=SIM SIMPER=2.5'
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cd "$top"
# Only what the main job needs (target main_job), not the tests: a fresh
# clone runs the bring-up in a few minutes.  scripts/test.sh builds the rest.
cmake --preset dev > /dev/null
cmake --build --preset dev --target main_job
exec build/bin/orvana examples/uwb_bringup.orv build/firmware/uwb-sim.xbv "$@"
