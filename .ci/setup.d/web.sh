#!/usr/bin/env bash
# The trace viewer's tools for scripts/stages/60-web.sh: Debian's emscripten
# and chromium (for the page and its browser tests), then the page's npm
# packages exactly as web/package-lock.json pins them. Debian's emscripten
# depends on a nodejs, which an installed newer node already satisfies.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
cd "$(dirname "$0")/../.."

packages="emscripten chromium"
missing=""
for p in $packages; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
if [ -n "$missing" ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
fi

# npm ci again whenever the lock file is newer than the last install.
if [ ! web/node_modules/.package-lock.json -nt web/package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
