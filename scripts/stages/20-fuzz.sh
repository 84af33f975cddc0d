#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, ASan + UBSan), replays each
# target's corpus as a test, then fuzzes every target for FUZZ_SECONDS
# (default 60) from its seed corpus. Any finding fails the stage; the input
# that found it is kept in build/fuzz/fuzzing/<target>/findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/stages/unavailable.bash
source scripts/stages/unavailable.bash

seconds=${FUZZ_SECONDS:-60}

# clang with the libFuzzer runtime (Debian: clang, libclang-rt-14-dev).
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  >"$probe_dir/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe_dir/probe.cpp" -o "$probe_dir/probe" >/dev/null 2>&1; then
  unavailable fuzz "clang++ with libFuzzer is missing (packages clang, libclang-rt-14-dev)"
fi

cmake --workflow --preset fuzz

work=build/fuzz/fuzzing
rm -rf "$work"
status=0
for source in fuzz/*/fuzz.cpp; do
  name=$(basename "$(dirname "$source")")
  mkdir -p "$work/$name/corpus" "$work/$name/findings"
  # A scratch copy: what the run adds stays out of the repository.
  if [ -d "fuzz/$name/corpus" ]; then cp -R "fuzz/$name/corpus/." "$work/$name/corpus/"; fi
  echo "fuzz_$name: ${seconds} s"
  if build/fuzz/fuzz/"fuzz_$name" "$work/$name/corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/$name/findings/" >"$work/$name/log" 2>&1; then
    grep -E 'stat::number_of_executed_units' "$work/$name/log" || true
  else
    echo "fuzz_$name: FINDING (input in $work/$name/findings/)" >&2
    tail -n 80 "$work/$name/log" >&2
    status=1
  fi
done
exit $status
