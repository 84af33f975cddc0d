#!/usr/bin/env bash
# The main job: installs what the build needs if it is missing, builds the
# library and otdrmeas, and runs `otdrmeas demo` (a simulated link written as
# a trace file, read back and measured against its known truth).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh cmake ninja-build g++ googletest libgtest-dev \
  libcli11-dev nlohmann-json3-dev libfmt-dev libcairo2-dev pkg-config
cmake --workflow --preset demo
