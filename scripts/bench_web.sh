#!/usr/bin/env bash
# The trace viewer's speed: marker drags and the automatic event analysis
# in the page on a simulated 262,144-sample trace (web/bench/drag_bench.mjs
# and analyse_bench.mjs, in this machine's Chromium), and the least-squares
# fit over 65,535 samples in WebAssembly under node beside the same program
# built natively (web/bench/fit_bench.cpp).
# Prints the figures; asserts nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

[ -f build/ci/CMakeCache.txt ] || cmake --preset ci >/dev/null
cmake --build --preset ci --target otdrmeas measqelm
cmake --workflow --preset web >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build/ci/tools/otdrmeas/otdrmeas simulate -o "$scratch/long.sor" --length 200000 --range 262143 --spacing 1 >/dev/null
node web/bench/drag_bench.mjs "$scratch/long.sor" 100
node web/bench/analyse_bench.mjs "$scratch/long.sor" 10

# The native twin: the same source and flags against the ci build's library.
c++ -O2 -std=c++20 -ffp-contract=off -fno-fast-math -Iinclude web/bench/fit_bench.cpp \
  -Lbuild/ci/src -lmeasqelm -Wl,-rpath,"$PWD/build/ci/src" -o "$scratch/fit_bench"
echo "native:      $("$scratch/fit_bench" 31)"
echo "WebAssembly: $(node build/web/web/fit_bench_wasm.js 31)"
