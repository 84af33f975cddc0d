#!/usr/bin/env bash
# Times `otdrmeas events` over a directory of simulated trace files against
# `cat` of the same files (hyperfine: whole commands, warm-up, several runs),
# measures the peak memory of a file in flight, and, with --against REV,
# checks that otdrmeas built from REV prints the same bytes.
#
#   scripts/bench_files.sh [--against REV] [TABLE]
#
# TABLE defaults to build/bench-files/table.md. BENCH_FILES (default 400)
# files of BENCH_SAMPLES (default 80,000) samples are simulated anew in
# build/bench-files/traces; BENCH_RUNS (default 10) runs are timed after 3
# warm-up runs, which also put the files in the page cache. Run it on an
# otherwise idle machine. --against REV builds otdrmeas from git revision
# REV (e.g. main) beside this one and compares the table, --json and --csv
# outputs of events over the directory byte for byte: any difference fails.
set -euo pipefail
cd "$(dirname "$0")/.."

against=""
if [ "${1:-}" = --against ]; then
  against=${2:?--against needs a git revision}
  shift 2
fi
out=build/bench-files
table=${1:-$out/table.md}
files=${BENCH_FILES:-400}
samples=${BENCH_SAMPLES:-80000}
runs=${BENCH_RUNS:-10}
cores=$(nproc)

for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench_files: $tool is missing (packages hyperfine, time)" >&2; exit 1; }
done

# The tool as released: the optimised build without tests.
build_otdrmeas() {  # SOURCE_DIR BUILD_DIR
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEASQELM_TESTS=OFF -DMEASQELM_INSTALL=OFF >/dev/null
  cmake --build "$2" --target otdrmeas >/dev/null
}
build_otdrmeas . "$out/build"
tool=$out/build/tools/otdrmeas/otdrmeas

# Links of different lengths, events and noise, one sample a metre.
traces=$out/traces
rm -rf "$traces"
mkdir -p "$traces"
seq 1 "$files" | xargs -P "$cores" -I{} sh -c '
  i={}; n=$(printf %04d "$i")
  "$1" simulate -o "$2/link$n.sor" --range "$3" --length $(($3 * 3 / 4 - i % 97 * 50)) --seed "$i" \
    --splice $((3000 + i % 7 * 900))m:0.$((i % 9 + 1)) --connector $((20000 + i % 11 * 1500))m:0.3:$((40 + i % 10)) \
    --splice $((40000 + i % 5 * 700))m:0.05 >/dev/null' sh "$tool" "$traces" "$samples"
bytes=$(cat "$traces"/*.sor | wc -c)

if [ -n "$against" ]; then
  ref_src=$out/reference-src
  rm -rf "$ref_src"
  mkdir -p "$ref_src"
  git archive "$against" | tar -x -C "$ref_src"
  build_otdrmeas "$ref_src" "$out/reference-build"
  reference=$out/reference-build/tools/otdrmeas/otdrmeas
  for format in "" --json --csv; do
    "$tool" events $format "$traces" >"$out/events$format.out"
    "$reference" events $format "$traces" >"$out/reference$format.out"
    if ! cmp "$out/events$format.out" "$out/reference$format.out"; then
      echo "bench_files: events ${format:-(table)} differs from $against's" >&2
      exit 1
    fi
  done
  echo "events prints the same bytes as $against's (table, --json, --csv)"
fi

# Whole commands; hyperfine sends their output to /dev/null.
hyperfine --warmup 3 --runs "$runs" --export-csv "$out/times.csv" \
  -n cat "cat $traces/*.sor" \
  -n one-core "$tool events -j 1 --json $traces" \
  -n all-cores "$tool events --json $traces"

# The mean in seconds of a command named NAME, from hyperfine's CSV.
mean() { awk -F, -v name="$1" '$1 == name { print $2 }' "$out/times.csv"; }
cat_s=$(mean cat)
one_s=$(mean one-core)
all_s=$(mean all-cores)

# Peak resident memory (kB) of a command: /usr/bin/time's maximum RSS.
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
first=$(ls "$traces"/*.sor | head -1)
file_bytes=$(stat -c %s "$first")
one_file_kb=$(peak_kb "$tool" events --json "$first")
serial_kb=$(peak_kb "$tool" events -j 1 --json "$traces")
parallel_kb=$(peak_kb "$tool" events -j "$cores" --json "$traces")
# What a file in flight adds: the many-file run's peak beyond the same run
# on one thread, shared among the files the other threads hold.
in_flight_kb=$(( (parallel_kb - serial_kb) / (cores > 1 ? cores - 1 : 1) ))

{
  echo "| Measure | Figure |"
  echo "|---|---:|"
  printf '| files, samples each, bytes in all | %d, %d, %d |\n' "$files" "$((samples + 1))" "$bytes"
  awk -v c="$cat_s" -v n="$files" 'BEGIN { printf "| `cat` of the files | %.1f ms, %.0f files/s |\n", c * 1000, n / c }'
  awk -v t="$one_s" -v c="$cat_s" -v n="$files" \
    'BEGIN { printf "| `events --json`, one core (`-j 1`) | %.1f ms, %.0f files/s, %.2f× cat |\n", t * 1000, n / t, t / c }'
  awk -v t="$all_s" -v c="$cat_s" -v n="$files" -v k="$cores" \
    'BEGIN { printf "| `events --json`, all %d cores | %.1f ms, %.0f files/s, %.2f× cat |\n", k, t * 1000, n / t, t / c }'
  awk -v m="$one_file_kb" -v b="$file_bytes" 'BEGIN { printf "| peak RSS, one %d-byte file | %d kB |\n", b, m }'
  awk -v s="$serial_kb" -v p="$parallel_kb" -v k="$cores" \
    'BEGIN { printf "| peak RSS, all files, `-j 1` / `-j %d` | %d kB / %d kB |\n", k, s, p }'
  awk -v f="$in_flight_kb" -v b="$file_bytes" \
    'BEGIN { printf "| memory per file in flight | %d kB, %.2f× the file |\n", f, f * 1024 / b }'
  echo
  echo "Mean of $runs runs after 3 warm-up runs (hyperfine); $cores CPUs, $(uname -m)."
} >"$table"
echo
cat "$table"
