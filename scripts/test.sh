#!/usr/bin/env bash
# Sets up, builds and runs every test.
# Usage: scripts/test.sh [--sanitize]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" "$@"
dir="$top/build"
if [ "${1:-}" = "--sanitize" ]; then dir="$top/build-asan"; fi
cd "$dir"
ctest --output-on-failure -j"$(nproc)"
