"""Benchmarks of the Python package: call cost beside the C library's, trace.loss beside numpy.polyfit, threads, batch throughput.

    PYTHONPATH=build/python/python /usr/bin/python3 python/bench/bench_package.py [--c-bench PATH] [--quick] [--table FILE]

Prints (and writes to --table) a Markdown table. With --c-bench (the
Google Benchmark suite of bench/, preset bench) the C library's own times
for the same calls are run and shown beside the Python calls; without it
those cells are empty. --quick runs every figure once on little data, to
check that the script still runs; its figures mean nothing. Nothing here
asserts a time.
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import timeit
from pathlib import Path

import numpy as np

import measqelm
from measqelm import batch, raw
from measqelm.rows import batch_lines


def per_call_us(function, repeat: int, number: int) -> float:
    """The best of ``repeat`` timings of ``number`` calls, in µs per call."""
    return min(timeit.repeat(function, repeat=repeat, number=number)) / number * 1e6


def c_times_us(c_bench: str | None, quick: bool) -> dict[str, float]:
    """The C library's time per call (µs) from one run of the benchmark suite, by benchmark name."""
    if not c_bench:
        return {}
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(
            [c_bench, "--benchmark_filter=MeasLossLsa2pa/least_squares/(1000|65535)/|MeasSaturation",
             f"--benchmark_min_time={0.001 if quick else 0.2}",
             f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        report = json.load(out)
    times = {}
    for entry in report["benchmarks"]:
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[entry["time_unit"]]
        times[entry["run_name"].removesuffix("/manual_time")] = entry["real_time"] * scale
    return times


def call_rows(trace: measqelm.Trace, c_bench: str | None, quick: bool) -> list[list[str]]:
    """raw.* on a numpy record beside the same C calls; trace.loss beside numpy.polyfit on the same samples.

    The C suite and the Python calls run by turns, so that both see the
    same moments of a shared machine; each figure is the best of the turns,
    the call's own cost with the least of the other jobs' interference.
    """
    record = trace.record
    rounds, repeat, number = (1, 1, 10) if quick else (7, 3, 2000)
    calls = (
        ("raw.saturation", "MeasSaturation", lambda: raw.saturation(0, record)),
        ("raw.loss_lsa2pa, 1,000 samples", "MeasLossLsa2pa/least_squares/1000",
         lambda: raw.loss_lsa2pa(0, [record.dist_start + 999 * record.sample_spacing, record.dist_start], record)),
        ("raw.loss_lsa2pa, 65,535 samples", "MeasLossLsa2pa/least_squares/65535",
         lambda: raw.loss_lsa2pa(0, [record.dist_start + 65534 * record.sample_spacing, record.dist_start], record)),
    )
    python_us: dict[str, list[float]] = {name: [] for name, _, _ in calls}
    c_us: dict[str, list[float]] = {c_name: [] for _, c_name, _ in calls}
    for _ in range(rounds):
        for c_name, value in c_times_us(c_bench, quick).items():
            c_us[c_name].append(value)
        for name, _, call in calls:
            python_us[name].append(per_call_us(call, repeat, number))
    rows = []
    for name, c_name, _ in calls:
        p = min(python_us[name])
        c = min(c_us[c_name]) if c_us[c_name] else None
        rows.append([name, f"{p:.3f}", f"{c:.3f}" if c else "", f"{p - c:.3f}" if c else ""])

    near, far = 0, 65534
    x = np.arange(near, far + 1, dtype=np.float64)
    y = trace.levels_db[near : far + 1]
    loss_us = per_call_us(lambda: trace.loss(near, far, index=True), repeat, number // 10)
    polyfit_us = per_call_us(lambda: np.polyfit(x, y, 1), repeat, max(1, number // 100))
    rows.append(["trace.loss, least squares, 65,535 samples", f"{loss_us:.3f}", "", ""])
    rows.append(["numpy.polyfit(x, levels_db, 1), the same samples", f"{polyfit_us:.3f}", "",
                 f"{polyfit_us / loss_us:.1f}× trace.loss"])
    return rows


def thread_rows(quick: bool) -> list[list[str]]:
    """Trace files read and their event tables measured from 1..8 threads: files per second, and the gain."""
    links = [measqelm.simulate(seed=seed).to_bytes() for seed in range(1, 9)]
    calls = 80 if quick else 4000
    rows = []
    for name, work in (
        ("read_sor, 25,001 samples", lambda data: measqelm.read_sor(data)),
        ("read_sor(...).events()", lambda data: measqelm.read_sor(data).events()),
    ):
        single = None
        for threads in (1, 2, 4, 8):
            share = calls // threads

            def run() -> None:
                for k in range(share):
                    work(links[k % len(links)])

            workers = [threading.Thread(target=run) for _ in range(threads)]
            start = time.perf_counter()
            for worker in workers:
                worker.start()
            for worker in workers:
                worker.join()
            rate = share * threads / (time.perf_counter() - start)
            single = single or rate
            rows.append([f"{name}, {threads} threads", f"{rate:,.0f} files/s", f"{rate / single:.2f}×"])
    return rows


def write_files(folder: Path, count: int) -> list[str]:
    """``count`` trace files of 25 km (25,001 samples, about 50 kB, as an instrument writes them): 50 links, repeated."""
    links = [measqelm.simulate(seed=seed).to_bytes() for seed in range(1, 51)]
    paths = [str(folder / f"trace{k:06d}.sor") for k in range(count)]
    for k, path in enumerate(paths):
        Path(path).write_bytes(links[k % len(links)])
    return paths


def files_per_second(count: int, seconds: float) -> str:
    return f"{count / seconds:,.0f} files/s"


def batch_rows_table(quick: bool) -> list[list[str]]:
    """Files per second: cat (the read limit), one core in this process, and local clusters of 1..N workers."""
    from distributed import Client, LocalCluster

    count = 200 if quick else 20000
    cores = os.cpu_count() or 1
    worker_counts = [1, 2] if quick else sorted({1, 2, 4, 8, min(12, cores)} & set(range(1, cores + 1)))
    rows = []
    with tempfile.TemporaryDirectory() as scratch:
        files = write_files(Path(scratch), count)
        listing = "\0".join(files).encode()
        start = time.perf_counter()
        subprocess.run(["xargs", "-0", "cat"], input=listing, stdout=subprocess.DEVNULL, check=True)
        rows.append(["cat of the same files (page cache)", files_per_second(count, time.perf_counter() - start), ""])
        with open(Path(scratch) / "rows.csv", "w", newline="") as out:
            start = time.perf_counter()
            out.write(batch_lines(files, "lsa", "csv")[0])
            one_core = count / (time.perf_counter() - start)
        rows.append(["one core, in this process (no Dask)", f"{one_core:,.0f} files/s", ""])
        single = None
        for workers in worker_counts:
            with LocalCluster(n_workers=workers, threads_per_worker=1, dashboard_address=":0",
                              silence_logs=50) as cluster, Client(cluster) as client:
                with open(Path(scratch) / "rows.csv", "w", newline="") as out:
                    start = time.perf_counter()
                    batch.measure_on(client, files, out, "csv", progress=False)
                    rate = count / (time.perf_counter() - start)
            single = single or rate
            rows.append([f"measqelm.batch, {workers} local workers", f"{rate:,.0f} files/s",
                         f"{rate / (single * workers):.2f} of linear"])
    return rows


def table(header: list[str], rows: list[list[str]]) -> str:
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--c-bench", help="the C benchmark suite's binary (build/bench/bench/measqelm_bench)")
    parser.add_argument("--quick", action="store_true", help="run every figure once on little data")
    parser.add_argument("--table", help="also write the Markdown table to this file")
    args = parser.parse_args()

    # 262,144 samples of a simulated link at 0.25 m spacing.
    trace = measqelm.simulate(spacing_m=0.25, range_m=65535.75, fibre_end_m=60000.0, pulse_ns=1000, events=[])
    sections = [
        table(["Python call", "µs per call", "C, µs per call", "Python − C, µs"],
              call_rows(trace, args.c_bench, args.quick)),
        table(["Threads (the GIL released in every call)", "rate", "× one thread"], thread_rows(args.quick)),
        table(["Batch of simulated 25 km traces", "rate", "scaling"], batch_rows_table(args.quick)),
    ]
    cores = os.cpu_count()
    text = "\n\n".join(sections) + f"\n\n{cores} CPUs; Python {sys.version.split()[0]}, numpy {np.__version__}.\n"
    print(text)
    if args.table:
        Path(args.table).write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
