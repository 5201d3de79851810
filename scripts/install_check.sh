#!/usr/bin/env bash
# Installs a built toolkit into a temporary prefix and uses it from outside:
# checks the installed files and reference pages (and that the installed
# orvana --help lists them), builds examples/consumer against the prefix
# with find_package(vormak) and with pkg-config and runs both, and runs the
# installed orvana on the installed examples that need no plot or file from
# a temporary working folder.
# Usage: scripts/install_check.sh [BUILD_DIR]    (default: build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
libdir=$(dirname "$(find "$prefix" -name libvormak.so -print -quit)")
for f in "$libdir/libvormak.so" "$libdir/libquellink.so" "$libdir/libovahost.so" \
         "$libdir/orxvormak.so" "$libdir/orxequirip.so" "$libdir/orxrecfit.so" \
         "$libdir/orxbrisel.so" "$libdir/libbrisel.so" "$libdir/libdsplink_thunk64.so" "$libdir/libdsplink.so" \
         "$prefix/share/benchkit/firmware/wifi-sim.fw" \
         "$prefix/bin/orvana" "$prefix/bin/xbvtool" \
         "$prefix/include/vormak/vormak.h" "$prefix/include/quellink.h" "$prefix/include/orvana/ova.h" \
         "$prefix/share/benchkit/firmware/uwb-sim.xbv" "$prefix/share/benchkit/examples/uwb_bringup.orv" \
         "$libdir/cmake/vormak/vormakConfig.cmake" "$libdir/cmake/vormak/vormakConfigVersion.cmake" \
         "$libdir/pkgconfig/vormak.pc"; do
  [ -e "$f" ] || { echo "install_check: missing after install: ${f#"$prefix"/}" >&2; exit 1; }
done
for lib in vormak quellink ovahost; do
  soname=$(objdump -p "$libdir/lib$lib.so" | awk '/SONAME/ {print $2}')
  [ -e "$libdir/$soname" ] || { echo "install_check: lib$lib.so has no installed SONAME file ($soname)" >&2; exit 1; }
done
if find "$prefix/include" -name '*.h' | xargs grep -l 'namespace' > /dev/null; then
  echo "install_check: C++ internals among the installed headers:" >&2
  find "$prefix/include" -name '*.h' | xargs grep -l 'namespace' >&2
  exit 1
fi

echo "== reference pages, as the installed orvana --help lists them"
docdir="$prefix/share/doc/benchkit"
help=$("$prefix/bin/orvana" --help)
for page in README.md LANGUAGE.md filterdesign.md settings.md PROTOCOL.md; do
  [ -s "$docdir/$page" ] || { echo "install_check: missing after install: share/doc/benchkit/$page" >&2; exit 1; }
  grep -qF "  $docdir/$page" <<< "$help" || { echo "install_check: orvana --help does not list $docdir/$page" >&2; exit 1; }
done

echo "== consumer with find_package(vormak)"
cmake -S "$top/examples/consumer" -B "$work/consumer-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" > "$work/consumer.log"
cmake --build "$work/consumer-cmake" >> "$work/consumer.log"
"$work/consumer-cmake/consumer"

echo "== consumer with pkg-config"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
"${CC:-cc}" -std=c11 -Wall -Wextra -Werror "$top/examples/consumer/consumer.c" -o "$work/consumer-pc" \
  $(pkg-config --cflags --libs vormak ovahost) -Wl,-rpath,"$(pkg-config --variable=libdir vormak)"
"$work/consumer-pc"

echo "== installed orvana, from a temporary working folder"
mkdir "$work/run"
for example in uwb_bringup wifi_rx dsp_call; do
  (cd "$work/run" && "$prefix/bin/orvana" "$prefix/share/benchkit/examples/$example.orv" | tail -n 3)
done
echo "install_check: the installed toolkit works from $prefix"
