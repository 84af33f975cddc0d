"""otdrmeas splice-report of the shared cable's ten pairs, read back with openpyxl: every cell against otdrmeas
link --json, and the closures against the splice positions the pairs share."""

from __future__ import annotations

import re
import subprocess

import openpyxl
import pytest

from conftest import SAMPLES

CABLE = sorted(SAMPLES.glob("lakeosoyoos__span_*.sor")) + sorted(SAMPLES.glob("lakeosoyoos__splice_*.sor"))
LIMIT = 0.3  # the default preset's splice.loss_max
PASS_FILL, FAIL_FILL = "FFC6EFCE", "FFFFC7CE"


@pytest.fixture(scope="module")
def cable(otdrmeas, tool, tmp_path_factory):
    """The workbook of the cable's twenty traces, and their link analysis by fibre (its files joined by " + ")."""
    if len(CABLE) != 20:
        pytest.skip(f"the shared cable's twenty traces are not in {SAMPLES}")
    book = tmp_path_factory.mktemp("splices") / "cable.xlsx"
    subprocess.run([otdrmeas, "splice-report", *map(str, CABLE), "-o", str(book)], check=True, capture_output=True)
    link = tool("link", *map(str, CABLE))
    fibres = {" + ".join(f["path"] for f in group["files"]): group for group in link["groups"]}
    return openpyxl.load_workbook(book), fibres


def closure_positions(sheet) -> list[float]:
    """The closures' positions in metres, from the grid's header ("Closure 3 (15.561 km)")."""
    return [float(re.search(r"\(([\d.]+) km\)", cell.value).group(1)) * 1000.0
            for cell in sheet[3][2:]]


def test_every_cell_is_the_link_analysis_average_of_its_fibre(cable):
    book, fibres = cable
    average, ab, ba = book["Average"], book["A to B"], book["B to A"]
    closures = closure_positions(average)
    assert len(closures) >= 10
    rows = list(average.iter_rows(min_row=4))
    assert len(rows) == len(fibres) == 10
    for r, row in enumerate(rows, start=4):
        group = fibres[row[1].value]
        on_link = [e for e in group["events"] if e["role"] == "link" and e["kind"] != "end"]
        for c, cell in enumerate(row[2:]):
            column = c + 3
            if cell.value == "not seen":
                assert all(abs(e["position"] - closures[c]) > 25.0 for e in on_link), (row[0].value, c + 1)
                assert ab.cell(r, column).value is None and ba.cell(r, column).value is None
                continue
            at = float(re.search(r"at ([\d.]+) km", cell.comment.text).group(1)) * 1000.0
            event = min(on_link, key=lambda e: abs(e["position"] - at))
            assert abs(event["position"] - at) <= 0.5, (row[0].value, c + 1)
            assert event["seen_from"] == "both"
            assert cell.value == pytest.approx(event["loss"], abs=1e-9)
            assert ab.cell(r, column).value == pytest.approx(event["loss_ab"], abs=1e-9)
            assert ba.cell(r, column).value == pytest.approx(event["loss_ba"], abs=1e-9)
            assert cell.comment.text.startswith(f"A->B {event['loss_ab']:.3f} dB, B->A {event['loss_ba']:.3f} dB")
            assert cell.fill.fgColor.rgb == (PASS_FILL if event["loss"] <= LIMIT else FAIL_FILL)
            assert abs(event["position"] - closures[c]) <= 50.0, "a closure's splices lie together"


def test_the_closures_are_the_splice_positions_the_pairs_share(cable):
    book, fibres = cable
    closures = closure_positions(book["Average"])
    splices = [[e["position"] for e in group["events"] if e["role"] == "link" and e["kind"] == "splice"]
               for group in fibres.values()]

    def sharing(position: float, within: float) -> int:
        return sum(any(abs(p - position) <= within for p in fibre) for fibre in splices)

    for position in closures:
        assert sharing(position, 40.0) >= len(fibres) / 2, position
    for fibre in splices:
        for position in fibre:
            if sharing(position, 25.0) >= 0.8 * len(fibres):
                assert any(abs(position - c) <= 40.0 for c in closures), f"{position} m is shared but no closure"


def test_the_summary_sheet_sums_each_closures_column(cable):
    book, _ = cable
    average, summary = book["Average"], book["Summary"]
    columns = list(average.iter_cols(min_row=4, min_col=3))
    rows = list(summary.iter_rows(min_row=4, values_only=True))
    assert len(rows) == len(columns)
    for column, (number, km, averaged, mean, worst, _, over, one_direction, not_seen) in zip(columns, rows):
        values = [cell.value for cell in column if isinstance(cell.value, float)]
        assert averaged == len(values) and not_seen == sum(cell.value == "not seen" for cell in column)
        assert mean == pytest.approx(sum(values) / len(values)) and worst == max(values)
        assert over == sum(v > LIMIT for v in values) and one_direction == 0
