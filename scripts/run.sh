#!/usr/bin/env bash
# Sets up, builds and runs the main job on the virtual DUT: connect to the
# chip, print the library versions and the chip id, disconnect.
# Usage: scripts/run.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh"
exec "$top/build/bin/connect_demo" "$@"
