#!/usr/bin/env bash
# Builds the concurrency test under ThreadSanitizer (clang) and runs only it:
# 16 threads on one shared record, any data race fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/stages/unavailable.bash
source scripts/stages/unavailable.bash

probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf 'int main() { return 0; }\n' >"$probe_dir/probe.cpp"
if ! clang++ -fsanitize=thread "$probe_dir/probe.cpp" -o "$probe_dir/probe" >/dev/null 2>&1; then
  unavailable tsan "clang++ with ThreadSanitizer is missing (packages clang, libclang-rt-14-dev)"
fi

TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" cmake --workflow --preset tsan
