#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
# Usage: scripts/setup.sh [--arm64]   (runs apt-get only if something is missing)
#   --arm64   also the arm64 cross build's packages (packages-arm64.txt),
#             adding the arm64 architecture to dpkg first
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/packages.txt")
if [ "${1:-}" = "--arm64" ]; then lists+=("$here/packages-arm64.txt"); fi
mapfile -t wanted < <(grep -hv '^#' "${lists[@]}" | sed '/^[[:space:]]*$/d')
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if [ "${1:-}" = "--arm64" ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
fi
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
