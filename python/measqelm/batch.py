"""Batch measurement of very many trace files on a Dask cluster, one row per event and one per file.

    python3 -m measqelm.batch PATHS... --out results.csv|results.jsonl [--scheduler ADDRESS] [--workers N]

Without ``--scheduler`` a local cluster of N worker processes (one per core
by default) starts and stops with the run; with it, the run uses that
cluster, whose workers must see the files at the same paths. Files go to
the workers in batches (a few hundred per task keeps the scheduler's work
per file small); rows are written as each batch arrives, so the output
grows while the run goes on. Each file's events are those of its table or,
where it has none, those the automatic analysis finds (rows marked so, see
``measqelm.rows``). A file that cannot be read is an error row.
Should a worker be lost, Dask runs its batches again elsewhere; each batch
is written once, when its first result arrives, so every file appears
exactly once. A batch that keeps killing its workers is measured file by
file, so that only the file at fault becomes an error row.
"""

from __future__ import annotations

import argparse
import contextlib
import logging
import os
import sys
from dataclasses import dataclass
from typing import Callable, Iterator, Optional, Sequence, TextIO

from .rows import batch_lines, csv_header, error_row, format_rows

DEFAULT_BATCH_SIZE = 200


@dataclass(frozen=True)
class BatchSummary:
    """What a run did: files found, measured and failed, and rows written."""

    files: int
    measured: int
    failed: int
    rows: int


def expand_paths(paths: Sequence[str]) -> list[str]:
    """Files as given, and each directory's .sor files (any case, searched recursively) in sorted order."""
    files: list[str] = []
    for path in paths:
        if not os.path.isdir(path):
            files.append(path)
            continue
        found = [
            os.path.join(folder, name)
            for folder, _, names in os.walk(path)
            for name in names
            if name.lower().endswith(".sor")
        ]
        files.extend(sorted(found))
    return files


def batches(files: Sequence[str], size: int) -> list[list[str]]:
    return [list(files[start : start + size]) for start in range(0, len(files), size)]


def output_kind(path: str) -> str:
    for kind in ("csv", "jsonl"):
        if path.lower().endswith("." + kind):
            return kind
    raise ValueError(f"the output is a .csv or a .jsonl file, not {path!r}")


@contextlib.contextmanager
def _client(scheduler: Optional[str], workers: Optional[int]) -> Iterator:
    from distributed import Client, LocalCluster

    if scheduler:
        with Client(scheduler) as client:
            yield client
        return
    # One thread per process: the GIL is released while measuring, but
    # processes also keep one worker's crash from taking the others along.
    with LocalCluster(
        n_workers=workers or os.cpu_count() or 1,
        threads_per_worker=1,
        processes=True,
        dashboard_address=":0",  # any free port: several clusters may share a host
        silence_logs=logging.ERROR,
    ) as cluster, Client(cluster) as client:
        yield client


def _progress(total: int, shown: Optional[bool]):
    from tqdm import tqdm

    # shown None: a bar on a terminal only.
    return tqdm(total=total, unit="file", disable=None if shown is None else not shown, file=sys.stderr)


def measure_on(
    client,
    files: Sequence[str],
    out: TextIO,
    kind: str,
    *,
    method: str = "lsa",
    batch_size: int = DEFAULT_BATCH_SIZE,
    progress: Optional[bool] = None,
    on_batch: Optional[Callable[[int], None]] = None,
) -> BatchSummary:
    """Measures ``files`` on the cluster of ``client`` into ``out`` ("csv" or "jsonl"), each batch as it arrives.

    ``on_batch`` is called with the number of files written so far after
    each batch.
    """
    from distributed import as_completed

    if kind == "csv":
        out.write(csv_header())
    pending = {
        client.submit(batch_lines, batch, method, kind, pure=False): batch for batch in batches(files, batch_size)
    }
    done = measured = rows = 0
    with _progress(len(files), progress) as bar:
        arrivals = as_completed(list(pending))
        for future in arrivals:
            batch = pending.pop(future, None)
            if batch is None:  # a result already written
                continue
            if future.status == "finished":
                text, batch_measured, batch_row_count = future.result()
            elif len(batch) > 1:
                for path in batch:
                    single = client.submit(batch_lines, [path], method, kind, pure=False)
                    pending[single] = [path]
                    arrivals.add(single)
                continue
            else:
                failure = f"the worker measuring it failed: {future.exception()!r}"
                text, batch_measured, batch_row_count = format_rows([error_row(batch[0], failure)], kind), 0, 1
            future.release()
            out.write(text)
            out.flush()
            done += len(batch)
            measured += batch_measured
            rows += batch_row_count
            bar.update(len(batch))
            if on_batch:
                on_batch(done)
    return BatchSummary(files=len(files), measured=measured, failed=len(files) - measured, rows=rows)


def run(
    paths: Sequence[str],
    out: str,
    *,
    scheduler: Optional[str] = None,
    workers: Optional[int] = None,
    method: str = "lsa",
    batch_size: int = DEFAULT_BATCH_SIZE,
    progress: Optional[bool] = None,
) -> BatchSummary:
    """Measures every file of ``paths`` (files and directories) into ``out`` (.csv or .jsonl) on a Dask cluster."""
    kind = output_kind(out)
    files = expand_paths(paths)
    if not files:
        raise ValueError("no .sor files found")
    with open(out, "w", newline="", encoding="utf-8") as stream, _client(scheduler, workers) as client:
        return measure_on(client, files, stream, kind, method=method, batch_size=batch_size, progress=progress)


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m measqelm.batch",
        description="Measure every event of very many trace files on a Dask cluster: one row per event of each "
        "file's table (or, where a file has none, of the automatic analysis) and one per file (its link summary, "
        "or its error).",
    )
    parser.add_argument("paths", nargs="+", metavar="PATH", help="trace files, or directories searched for .sor files")
    parser.add_argument("--out", required=True, metavar="FILE", help="results.csv or results.jsonl")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="a running Dask scheduler (tcp://host:8786)")
    parser.add_argument("--workers", type=int, metavar="N", help="local worker processes (default: one per core)")
    parser.add_argument(
        "--batch-size", type=int, default=DEFAULT_BATCH_SIZE, metavar="N", help="files per task (default: %(default)s)"
    )
    parser.add_argument("--two-point", action="store_true", help="lines through the two marker samples")
    args = parser.parse_args(argv)
    if args.batch_size < 1 or (args.workers is not None and args.workers < 1):
        parser.error("--batch-size and --workers are at least 1")
    try:
        output_kind(args.out)
        summary = run(
            args.paths,
            args.out,
            scheduler=args.scheduler,
            workers=args.workers,
            method="two-point" if args.two_point else "lsa",
            batch_size=args.batch_size,
        )
    except ValueError as error:
        parser.error(str(error))
    print(
        f"{summary.files} files, {summary.measured} measured, {summary.failed} failed; "
        f"{summary.rows} rows in {args.out}",
        file=sys.stderr,
    )
    return 0 if summary.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
