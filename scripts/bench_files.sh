#!/usr/bin/env bash
# Times `otdrmeas events` over a directory of simulated trace files against
# `cat` of the same files (hyperfine: whole commands, warm-up, several runs),
# measures the peak memory of a file in flight (heaptrack's peak heap, and
# the peak resident memory), and, with --against REV, checks that otdrmeas
# built from REV prints the same bytes.
#
#   scripts/bench_files.sh [--against REV] [TABLE]
#
# TABLE defaults to build/bench-files/table.md. BENCH_FILES (default 400)
# files of BENCH_SAMPLES (default 80,000) samples are simulated anew in
# build/bench-files/traces; BENCH_RUNS (default 10) runs are timed after 3
# warm-up runs, which also put the files in the page cache. Run it on an
# otherwise idle machine. --against REV builds otdrmeas from git revision
# REV (e.g. main) beside this one and compares the table, --json and --csv
# outputs of events (stdout, stderr, exit status) over the directory, and the
# sample files beside the checkout, byte for byte: any difference fails.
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

for tool in hyperfine heaptrack /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench_files: $tool is missing (packages hyperfine, heaptrack, time)" >&2; exit 1; }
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
  # One tree and build per commit: git archive gives the files the commit's
  # time, which a build of another commit in the same place would not see.
  commit=$(git rev-parse --verify "$against^{commit}")
  ref=$out/reference-$commit
  if [ ! -d "$ref/src" ]; then
    mkdir -p "$ref/src"
    git archive "$commit" | tar -x -C "$ref/src"
  fi
  build_otdrmeas "$ref/src" "$ref/build"
  reference=$ref/build/tools/otdrmeas/otdrmeas
  # The simulated files, and the instruments' own files where they lie
  # beside the checkout (they keep the resampling, other scale factors and
  # checksum forms in the comparison).
  dirs=("$traces")
  [ -d ../shared/sor-samples ] && dirs+=(../shared/sor-samples)
  for dir in "${dirs[@]}"; do
    for format in "" --json --csv; do
      status=0
      "$tool" events $format "$dir" >"$out/events$format.out" 2>&1 || status=$?
      echo "exit status $status" >>"$out/events$format.out"
      status=0
      "$reference" events $format "$dir" >"$out/reference$format.out" 2>&1 || status=$?
      echo "exit status $status" >>"$out/reference$format.out"
      if ! cmp "$out/events$format.out" "$out/reference$format.out"; then
        echo "bench_files: events ${format:-(table)} over $dir differs from $against's" >&2
        exit 1
      fi
    done
  done
  echo "events prints the same bytes as $against's (table, --json, --csv) over ${dirs[*]}"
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

# Peak heap in bytes of a command (heaptrack, which prints it in units of
# 1000 bytes with a suffix).
peak_heap() {
  heaptrack -o "$out/heap" "$@" >/dev/null 2>&1
  heaptrack_print "$out/heap.zst" 2>/dev/null | awk '/peak heap memory consumption/ {
    v = $NF; unit = substr(v, length(v)); n = substr(v, 1, length(v) - 1)
    if (unit == "K") n *= 1e3; else if (unit == "M") n *= 1e6; else if (unit == "G") n *= 1e9; else n = v
    printf "%d\n", n }'
  rm -f "$out/heap.zst"
}
# Peak resident memory (kB) of a command: /usr/bin/time's maximum RSS.
peak_rss_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

first=$(find "$traces" -name '*.sor' | sort | head -n 1)
file_bytes=$(stat -c %s "$first")
# The process's own heap (command line, streams), then one file on top of it.
own_heap=$(peak_heap "$tool" --version)
one_heap=$(peak_heap "$tool" events --json "$first")
# Every file on one thread, and on every core: what each further file in
# flight adds, on average over the moments the threads reach their peaks.
serial_heap=$(peak_heap "$tool" events -j 1 --json "$traces")
parallel_heap=$(peak_heap "$tool" events -j "$cores" --json "$traces")
serial_rss=$(peak_rss_kb "$tool" events -j 1 --json "$traces")
parallel_rss=$(peak_rss_kb "$tool" events -j "$cores" --json "$traces")

verdict() { awk -v x="$1" -v limit="$2" 'BEGIN { print (x <= limit ? "met" : "not met") }'; }
one_ratio=$(awk -v h="$one_heap" -v o="$own_heap" -v b="$file_bytes" 'BEGIN { printf "%.2f", (h - o) / b }')
all_ratio=$(awk -v t="$all_s" -v c="$cat_s" 'BEGIN { printf "%.2f", t / c }')
{
  echo "| Measure | Figure | Target |"
  echo "|---|---:|---|"
  awk -v c="$cat_s" -v n="$files" -v b="$bytes" -v s="$((samples + 1))" 'BEGIN {
    printf "| `cat` of %d files of %d samples (%.1f MB) | %.1f ms, %.0f files/s | |\n", n, s, b / 1e6, c * 1000, n / c }'
  awk -v t="$one_s" -v c="$cat_s" -v n="$files" 'BEGIN {
    printf "| `events --json`, one core (`-j 1`) | %.1f ms, %.0f files/s, %.2f× cat | |\n", t * 1000, n / t, t / c }'
  awk -v t="$all_s" -v c="$cat_s" -v n="$files" -v k="$cores" -v r="$all_ratio" -v v="$(verdict "$all_ratio" 2)" 'BEGIN {
    printf "| `events --json`, all %d cores | %.1f ms, %.0f files/s, %.2f× cat | at most 2× cat: %s |\n", k, t * 1000, n / t, r, v }'
  awk -v h="$one_heap" -v o="$own_heap" -v b="$file_bytes" -v r="$one_ratio" -v v="$(verdict "$one_ratio" 3)" 'BEGIN {
    printf "| peak heap of one %d-byte file, beyond the process'"'"'s own %.0f kB | %.0f kB, %s× the file | at most 3×: %s |\n", b, o / 1e3, (h - o) / 1e3, r, v }'
  awk -v s="$serial_heap" -v p="$parallel_heap" -v k="$cores" -v b="$file_bytes" 'BEGIN {
    f = (p - s) / (k > 1 ? k - 1 : 1)
    printf "| peak heap of all files, `-j 1` / `-j %d` | %.2f MB / %.2f MB: %.0f kB, %.2f× the file, a further file in flight | |\n", k, s / 1e6, p / 1e6, f / 1e3, f / b }'
  awk -v s="$serial_rss" -v p="$parallel_rss" -v k="$cores" 'BEGIN {
    printf "| peak resident memory of all files, `-j 1` / `-j %d` | %.1f MB / %.1f MB | |\n", k, s / 1e3, p / 1e3 }'
  echo
  echo "Mean of $runs runs after 3 warm-up runs (hyperfine); $cores CPUs, $(uname -m)."
} >"$table"
echo
cat "$table"
