#!/usr/bin/env bash
# Sets up, builds and runs every test.
# Usage: scripts/test.sh [--sanitize | --arm64]
#   --arm64  the cross build in build-arm64/, every test under qemu-user
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" "$@"
case "${1:-}" in
  --sanitize) dir="$top/build-asan" ;;
  --arm64) dir="$top/build-arm64" ;;
  *) dir="$top/build" ;;
esac
cd "$dir"
# Test names must say what a case is: raw bytes, or a bare index as the last
# part, mean a parametrised suite lacks a name generator.
if ctest -N | grep -E "byte object|Test +#[0-9]+: .*/[0-9]+$"; then
  echo "test.sh: the test names above do not name their case; give the suite a name generator" >&2
  exit 1
fi
ctest --output-on-failure -j"$(nproc)"
