#!/usr/bin/env bash
# Builds the benchmark suite (preset bench), runs it and writes the Markdown
# table of its figures: per sample, next to a plain read of the same
# samples timed by turns with each call, and the ratio of the two.
#
#   scripts/bench.sh [TABLE] [benchmark options...]
#
# TABLE defaults to build/bench/bench-table.md. Each figure is the median of
# BENCH_REPETITIONS runs (default 10). Run it on an otherwise idle machine;
# BENCH_CPU=N pins the suite to CPU N (taskset).
set -euo pipefail
cd "$(dirname "$0")/.."

table=${1:-build/bench/bench-table.md}
[ $# -gt 0 ] && shift

cmake --preset bench >/dev/null
cmake --build --preset bench

pin=()
if [ -n "${BENCH_CPU:-}" ]; then pin=(taskset -c "$BENCH_CPU"); fi
"${pin[@]}" build/bench/bench/measqelm_bench \
  --benchmark_repetitions="${BENCH_REPETITIONS:-10}" --benchmark_min_time=0.1 \
  --benchmark_report_aggregates_only=true --table="$table" "$@"
echo
cat "$table"
