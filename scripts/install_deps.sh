#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing,
# and, with --setup, runs the installs of .ci/setup.d/ that need more than a
# package name. Needs root (or sudo) only when something is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

setup=false
if [ "${1:-}" = "--setup" ]; then setup=true; shift; fi

missing=""
for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
if [ -n "$missing" ]; then
  as_root=""
  if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || { echo "missing Debian packages:$missing (install them as root)" >&2; exit 1; }
    as_root=sudo
  fi
  echo "installing:$missing"
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
fi

if $setup; then
  for script in .ci/setup.d/*.sh; do
    [ -e "$script" ] || continue
    if [ "$(id -u)" = 0 ]; then bash "$script"; else sudo bash "$script"; fi
  done
fi
