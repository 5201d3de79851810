#!/usr/bin/env bash
# Sets up, builds and runs every test.
# Usage: scripts/test.sh [--sanitize]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" "$@"
dir="$top/build"
if [ "${1:-}" = "--sanitize" ]; then dir="$top/build-asan"; fi
cd "$dir"
# Test names must say what a case is: a parameter printed as raw bytes means
# a parametrised suite lacks a name generator or a printer.
if ctest -N | grep "byte object"; then
  echo "test.sh: the test names above show raw bytes; give the suite a name generator" >&2
  exit 1
fi
ctest --output-on-failure -j"$(nproc)"
