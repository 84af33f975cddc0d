#!/usr/bin/env bash
# The cross compilers and emulators for scripts/stages/55-cross.sh: Debian's
# g++ for 64-bit ARM and s390x Linux (each brings its target's C and C++
# libraries) and qemu-user-static. What the tests link besides comes from
# .ci/packages.txt and needs no foreign architecture: GoogleTest is built
# for each target from the googletest package's sources, and fmt, CLI11 and
# nlohmann-json are used header-only (cmake/cross/).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec scripts/install_deps.sh g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user-static
