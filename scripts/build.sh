#!/usr/bin/env bash
# Sets up and builds the toolkit.
# Usage: scripts/build.sh [--sanitize]
#   default     into build/       (warnings as errors)
#   --sanitize  into build-asan/  (AddressSanitizer + UndefinedBehaviorSanitizer)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build"
flags=(-DBENCHKIT_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir="$top/build-asan"
  flags+=(-DBENCHKIT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
"$top/scripts/setup.sh"
cmake -S "$top" -B "$dir" -G Ninja "${flags[@]}"
cmake --build "$dir"
