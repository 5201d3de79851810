#!/usr/bin/env bash
# Sets up and builds the toolkit with a preset of CMakePresets.json.
# Usage: scripts/build.sh [--sanitize | --arm64]
#   default     preset dev   into build/        (warnings as errors)
#   --sanitize  preset asan  into build-asan/   (AddressSanitizer + UndefinedBehaviorSanitizer)
#   --arm64     preset arm64 into build-arm64/  (cross build for aarch64; its programs run under qemu-user)
# ccache is used when it is installed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  "") preset=dev ;;
  --sanitize) preset=asan ;;
  --arm64) preset=arm64 ;;
  *) echo "build.sh: unknown option '$1'; use --sanitize, --arm64 or none" >&2; exit 2 ;;
esac
if [ "$preset" = arm64 ]; then "$top/scripts/setup.sh" --arm64; else "$top/scripts/setup.sh"; fi
if command -v ccache > /dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi
cd "$top"
cmake --preset "$preset"
cmake --build --preset "$preset"
