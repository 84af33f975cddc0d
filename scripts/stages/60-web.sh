#!/usr/bin/env bash
# The trace viewer: the page built with Emscripten (cmake --workflow --preset
# web), the conformance vectors replayed on the WebAssembly build under node,
# and the page driven in headless Chromium against the native otdrmeas. The
# screenshots land in build/web/web/ (otdr-viewer.png at 1366x768).
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/stages/unavailable.bash
source scripts/stages/unavailable.bash

missing=""
for tool in em++ node chromium; do command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"; done
[ -d web/node_modules/playwright-core ] || missing="$missing web/node_modules"
if [ -n "$missing" ]; then
  unavailable web "missing$missing" "as root: bash .ci/setup.d/web.sh"
fi

# The tests compare with the native ci build's otdrmeas and vectors (built
# already when the ci workflow ran first, as in scripts/run_tests.sh).
[ -f build/ci/CMakeCache.txt ] || cmake --preset ci >/dev/null
cmake --build --preset ci --target otdrmeas conformance_vectors
cmake --workflow --preset web
ctest --preset web
echo "page: $PWD/build/web/otdr-viewer.html; screenshots: $PWD/build/web/web/otdr-viewer*.png"
