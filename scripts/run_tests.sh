#!/usr/bin/env bash
# Installs what the tests need if it is missing (the Debian packages of
# .ci/packages.txt and the installs of .ci/setup.d/), then builds and runs
# every test: the unit suite (warnings as errors), the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then each stage in
# scripts/stages/ in name order. A stage whose tools are missing skips with
# a message, except under CI (CI=true), where it fails.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n=== %s\n' "$*"; }

step "dependencies"
# shellcheck disable=SC2046
scripts/install_deps.sh --setup $(grep -hv '^\s*#' .ci/packages.txt)

step "unit tests"
cmake --workflow --preset ci

step "unit tests under ASan + UBSan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  cmake --workflow --preset sanitize

for stage in scripts/stages/*.sh; do
  [ -e "$stage" ] || continue
  step "$(basename "$stage" .sh)"
  bash "$stage"
done

step "all tests passed"
