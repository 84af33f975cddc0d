#!/usr/bin/env bash
# Builds the Python package (preset python) and the C benchmark suite
# (preset bench), then runs the package's benchmarks with the C library's
# own times beside the Python calls and writes their Markdown table:
#
#   scripts/bench_python.sh [TABLE]
#
# TABLE defaults to build/python/bench-table.md. Run it on an otherwise idle
# machine; the figures are in docs/performance.md.
set -euo pipefail
cd "$(dirname "$0")/.."

table=${1:-build/python/bench-table.md}
cmake --preset python >/dev/null
cmake --build --preset python
cmake --preset bench >/dev/null
cmake --build --preset bench
PYTHONPATH=build/python/python /usr/bin/python3 python/bench/bench_package.py \
  --c-bench build/bench/bench/measqelm_bench --table "$table"
