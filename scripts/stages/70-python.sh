#!/usr/bin/env bash
# Builds the Python package for Debian's /usr/bin/python3 (preset python)
# and runs its tests: the package against otdrmeas --json on every sample
# file, the raw functions, simulated links, batch measurement on a local
# Dask cluster (a worker killed mid-run among them), the install into a
# virtual environment. Then runs the package's benchmarks once, briefly, so
# that they keep running; they assert no timing.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/stages/unavailable.bash
source scripts/stages/unavailable.bash

python=/usr/bin/python3
missing=""
[ -x "$python" ] || missing="$missing python3"
[ -e /usr/include/pybind11/pybind11.h ] || missing="$missing pybind11-dev"
# pandas and matplotlib are optional for the package's users; its tests of
# to_pandas() and Trace.plot() need them; openpyxl reads the splice
# report's workbook back.
for module in numpy pytest distributed tqdm pandas matplotlib openpyxl; do
  "$python" -c "import $module" >/dev/null 2>&1 || missing="$missing python3-$module"
done
if [ -n "$missing" ]; then
  unavailable python "missing Debian packages:$missing"
fi

cmake --workflow --preset python
PYTHONPATH=build/python/python "$python" python/bench/bench_package.py --quick >/dev/null
echo "python: benchmarks ran (quick)"
