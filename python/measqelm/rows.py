"""A trace file's results as flat rows: one per event, and one for the file (its link, or its error).

The events are those of the file's table or, for a file without one, those
the automatic analysis finds (``marker_source`` "analysis", and the link
row's ``events_analysed``), as ``otdrmeas events --analyse`` measures them.
The rows are what ``python3 -m measqelm.batch`` writes, and what its
workers compute; a file that cannot be read or measured gives one error row
and never an exception.
"""

from __future__ import annotations

import csv
import io
import json
from typing import Iterable, Optional

from .trace import read_sor

#: the fields of an event row, after "file" and "row"
EVENT_FIELDS = (
    "number",
    "position_m",
    "kind",
    "code",
    "marker_source",
    "splice_loss_db",
    "file_loss_db",
    "loss_difference_db",
    "reflectance_db",
    "file_reflectance_db",
    "reflectance_difference_db",
    "saturated",
    "file_saturated",
    "loss_before_db",
    "loss_after_db",
    "attenuation_before_db_per_km",
    "file_attenuation_db_per_km",
    "loss_caveats",
    "reflectance_caveats",
)

#: the fields of a file's link row: the link summary beside the file's, then the file's event count and
#: whether its events are the analysis's
LINK_FIELDS = (
    "end_to_end_loss_db",
    "end_to_end_method",
    "file_end_to_end_loss_db",
    "end_to_end_difference_db",
    "events_and_lines_loss_db",
    "file_end_to_end_beside",
    "end_to_end_caveats",
    "two_point_loss_db",
    "orl_db",
    "orl_saturated",
    "end_saturated",
    "file_orl_db",
    "orl_difference_db",
    "orl_caveats",
    "events",
    "events_analysed",
)

#: every column, in the order a CSV holds them
COLUMNS = ("file", "row") + EVENT_FIELDS + LINK_FIELDS + ("error",)


def file_rows(path: str, method: str = "lsa") -> list[dict]:
    """The rows of one file: its events (``row`` "event") then its link (``row`` "link"), or one ``row`` "error"."""
    try:
        report = read_sor(path).events(method=method, analyse=True)
    except Exception as error:  # a bad file is a row, whatever went wrong with it
        return [error_row(path, str(error))]
    rows = [{"file": path, "row": "event", **_fields(event, EVENT_FIELDS)} for event in report.events]
    link = _fields(report.link, LINK_FIELDS[:-2])
    rows.append({"file": path, "row": "link", **link, "events": len(report.events), "events_analysed": report.analysed})
    return rows


def _fields(result, names: tuple[str, ...]) -> dict:
    """The named fields of a result; caveats joined into one text ("; "), None where there are none."""
    fields = {}
    for name in names:
        value = getattr(result, name)
        fields[name] = ("; ".join(value) or None) if isinstance(value, tuple) else value
    return fields


def batch_rows(paths: Iterable[str], method: str = "lsa") -> list[dict]:
    """The rows of many files in the order given: the task one worker runs on one batch."""
    rows: list[dict] = []
    for path in paths:
        rows.extend(file_rows(path, method))
    return rows


def error_row(path: str, error: str) -> dict:
    return {"file": path, "row": "error", "error": error}


def value_text(value: Optional[object]) -> str:
    """A row value as CSV text: empty for None, shortest round-trip digits for floats."""
    if value is None:
        return ""
    return repr(value) if isinstance(value, float) else str(value)


def csv_header() -> str:
    return format_rows([dict(zip(COLUMNS, COLUMNS))], "csv")


def format_rows(rows: list[dict], kind: str) -> str:
    """Rows as lines of a .csv (every column, empty where a row has none) or a .jsonl file (one object a line)."""
    if kind == "jsonl":
        return "".join(json.dumps(row) + "\n" for row in rows)
    text = io.StringIO()
    writer = csv.writer(text)
    for row in rows:
        writer.writerow([value_text(row.get(column)) for column in COLUMNS])
    return text.getvalue()


def batch_lines(paths: list[str], method: str, kind: str) -> tuple[str, int, int]:
    """The task a worker runs on one batch: its rows as output lines, the files measured, the rows.

    Formatting on the workers keeps the one process that writes the output
    from becoming the bottleneck of a large cluster.
    """
    rows = batch_rows(paths, method)
    return format_rows(rows, kind), sum(1 for row in rows if row["row"] == "link"), len(rows)
