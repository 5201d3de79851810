#!/usr/bin/env bash
# Sets up and builds the toolkit with a preset of CMakePresets.json.
# Usage: scripts/build.sh [--sanitize]
#   default     preset dev  into build/       (warnings as errors)
#   --sanitize  preset asan into build-asan/  (AddressSanitizer + UndefinedBehaviorSanitizer)
# ccache is used when it is installed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
preset=dev
if [ "${1:-}" = "--sanitize" ]; then preset=asan; fi
"$top/scripts/setup.sh"
if command -v ccache > /dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi
cd "$top"
cmake --preset "$preset"
cmake --build --preset "$preset"
