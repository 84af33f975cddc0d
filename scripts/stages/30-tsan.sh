#!/usr/bin/env bash
# Builds the concurrency test under ThreadSanitizer (clang) and runs only it:
# 16 threads on one shared record, any data race fails.
set -euo pipefail
cd "$(dirname "$0")/../.."

probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf 'int main() { return 0; }\n' >"$probe_dir/probe.cpp"
if ! clang++ -fsanitize=thread "$probe_dir/probe.cpp" -o "$probe_dir/probe" >/dev/null 2>&1; then
  if [ "${CI:-}" = true ]; then
    echo "tsan: clang++ with ThreadSanitizer is missing (packages clang, libclang-rt-14-dev)" >&2
    exit 1
  fi
  echo "tsan: SKIPPED, clang++ with ThreadSanitizer is missing (packages clang, libclang-rt-14-dev)"
  exit 0
fi

TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" cmake --workflow --preset tsan
