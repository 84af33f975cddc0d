#!/usr/bin/env bash
# The 32-bit Windows cross compiler and wine for scripts/stages/50-windows.sh:
# wine32 comes from the i386 architecture, which dpkg must know first.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

packages="g++-mingw-w64-i686 wine wine32:i386"
missing=""
for p in $packages; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
[ -n "$missing" ] || exit 0

dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq $missing
