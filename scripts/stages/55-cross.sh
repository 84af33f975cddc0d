#!/usr/bin/env bash
# 64-bit ARM and big-endian s390x Linux: each cross-built with Debian's
# cross compiler and its unit suite run under qemu-user-static, where the
# native ci build of the same commit is the reference: its conformance
# corpus replayed bit for bit, and its otdrmeas info, events and analysis of
# every sample file reproduced field for field.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/stages/unavailable.bash
source scripts/stages/unavailable.bash

targets="aarch64 s390x"
missing=""
for target in $targets; do
  for tool in "$target-linux-gnu-g++" "qemu-$target-static"; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
  done
done
# GoogleTest is built for each target from Debian's sources (cmake/cross/).
[ -f /usr/src/googletest/googletest/CMakeLists.txt ] || missing="$missing googletest"
if [ -n "$missing" ]; then
  unavailable cross "missing$missing" "as root: bash .ci/setup.d/cross.sh"
fi

# The reference is the native ci build (configured already when the ci
# workflow ran first, as in scripts/run_tests.sh).
[ -f build/ci/CMakeCache.txt ] || cmake --preset ci >/dev/null
cmake --build --preset ci --target conformance_vectors otdrmeas

# The tests run one per core: under emulation each takes several times
# its native time.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
times=""
for target in $targets; do
  start=$SECONDS
  cmake --workflow --preset "$target"
  times="$times $target $((SECONDS - start)) s;"
done
echo "cross: built and tested under qemu:${times%;}"
