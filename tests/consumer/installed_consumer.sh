#!/usr/bin/env bash
# Builds the consumers against an installed prefix, through find_package and
# through pkg-config, and runs them: the C libraries always, the trace and
# file libraries with --tools (when the tools were built).
# Usage: installed_consumer.sh PREFIX SCRATCH [--tools]
set -euo pipefail
prefix=$1 scratch=$2 tools=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$scratch" && mkdir -p "$scratch"

# find_package: the package config and the imported targets, found from
# the prefix alone. The consumer's own run path leads to the libraries.
cmake -S "$here" -B "$scratch/package" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/package.log" ||
  { cat "$scratch/package.log"; exit 1; }
cmake --build "$scratch/package" >>"$scratch/package.log" || { cat "$scratch/package.log"; exit 1; }
"$scratch/package/consumer"
if [ -n "$tools" ]; then "$scratch/package/trace_consumer"; fi

# pkg-config: the .pc files of the prefix, whatever its library directory.
pcfile=$(find "$prefix"/lib* -maxdepth 3 -path '*/pkgconfig/measqelm.pc' -print -quit)
[ -n "$pcfile" ] || { echo "no pkgconfig/measqelm.pc under $prefix" >&2; exit 1; }
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pcfile")
libdir=$(pkg-config --variable=libdir measqelm)
# shellcheck disable=SC2046
"${CC:-cc}" "$here/main.c" -o "$scratch/consumer-pc" $(pkg-config --cflags --libs measqelm fileqelm)
LD_LIBRARY_PATH=$libdir "$scratch/consumer-pc"
if [ -n "$tools" ]; then
  # shellcheck disable=SC2046
  "${CXX:-c++}" -std=c++20 "$here/trace_consumer.cpp" -o "$scratch/trace_consumer-pc" \
    $(pkg-config --cflags --libs otdr sorfile)
  LD_LIBRARY_PATH=$libdir "$scratch/trace_consumer-pc"
fi
