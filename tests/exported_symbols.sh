#!/bin/sh
# The shared libraries export exactly their public functions.
# usage: exported_symbols.sh LIBRARY NAME...
set -eu
library=$1
shift
actual=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TtWw]$/ {print $3}' | sort | tr '\n' ' ')
expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
if [ "$actual" != "$expected" ]; then
  echo "exports of $library: [$actual], expected [$expected]"
  exit 1
fi
echo "exports of $library: $actual"
