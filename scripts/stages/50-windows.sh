#!/usr/bin/env bash
# The 32-bit Windows DLLs: cross-built with mingw-w64, their export and
# import tables checked, every export called on a misaligned stack, and the
# native build's conformance vectors replayed on them under wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/stages/unavailable.bash
source scripts/stages/unavailable.bash

missing=""
for tool in i686-w64-mingw32-g++ i686-w64-mingw32-dlltool i686-w64-mingw32-objdump wine wineserver; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
# wine runs 32-bit programs only with the i386 loader of wine32.
[ -x /usr/lib/wine/wine ] || missing="$missing wine32:i386"
if [ -n "$missing" ]; then
  unavailable windows "missing$missing" "as root: bash .ci/setup.d/windows.sh"
fi

# The vectors come from the native ci build's generator (built already when
# the ci workflow ran first, as in scripts/run_tests.sh).
[ -f build/ci/CMakeCache.txt ] || cmake --preset ci >/dev/null
cmake --build --preset ci --target conformance_vectors
cmake --workflow --preset windows
echo "Windows DLLs: $PWD/build/windows/bin/MEASQELM.dll and FILEQELM.dll"
