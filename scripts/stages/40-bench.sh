#!/usr/bin/env bash
# Builds the benchmark suite and runs every benchmark once, briefly, so that
# it keeps building and running. It asserts no timing.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/stages/unavailable.bash
source scripts/stages/unavailable.bash

if [ ! -e /usr/include/benchmark/benchmark.h ]; then
  unavailable bench "Google Benchmark is missing (package libbenchmark-dev)"
fi

cmake --preset bench >/dev/null
cmake --build --preset bench
build/bench/bench/measqelm_bench --benchmark_min_time=0.001 --table=build/bench/bench-smoke.md
build/bench/bench/otdr_analysis_bench --benchmark_min_time=0.001
build/bench/bench/otdr_report_bench --benchmark_min_time=0.001
