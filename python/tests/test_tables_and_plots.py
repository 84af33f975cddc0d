"""Result tables as pandas DataFrames and the trace drawn with matplotlib, and a clear error without either."""

from __future__ import annotations

import dataclasses
import sys

import pytest

import measqelm


@pytest.fixture(scope="module")
def demo():
    return measqelm.simulate()


def rows_of(frame) -> list[dict]:
    """A DataFrame's rows with pandas' missing values back as None."""
    return [{key: (None if value != value else value) for key, value in row.items()} for row in frame.to_dict("records")]


def expected_rows(rows) -> list[dict]:
    out = []
    for row in rows:
        fields = {}
        for field in dataclasses.fields(row):
            value = getattr(row, field.name)
            if field.name == "markers":
                value = tuple(marker.index for marker in value)
            elif isinstance(value, tuple):
                value = "; ".join(value) or None
            fields[field.name] = value
        out.append(fields)
    return out


@pytest.mark.parametrize(
    "table",
    [
        pytest.param(lambda t: t.file_events, id="the file's events"),
        pytest.param(lambda t: t.events().events, id="events measured"),
        pytest.param(lambda t: t.analyse().events, id="events detected"),
        pytest.param(lambda t: t.analyse().comparison, id="detected beside the file's"),
    ],
)
def test_every_table_is_a_data_frame_of_its_rows(demo, table):
    pytest.importorskip("pandas")
    rows = table(demo)
    frame = rows.to_pandas()
    assert list(frame.columns) == [field.name for field in dataclasses.fields(rows.row_type)]
    assert len(frame) == len(rows) >= 4
    assert rows_of(frame) == expected_rows(rows)
    assert rows == tuple(rows)  # still the tuple of its rows


def test_reports_give_their_tables(demo):
    pytest.importorskip("pandas")
    report = demo.events()
    assert report.to_pandas().equals(report.events.to_pandas())
    analysis = demo.analyse()
    assert analysis.to_pandas().equals(analysis.events.to_pandas())
    assert analysis.to_pandas("comparison").equals(analysis.comparison.to_pandas())
    with pytest.raises(ValueError, match="'events' or 'comparison'"):
        analysis.to_pandas("link")


def test_an_empty_table_keeps_its_columns():
    pytest.importorskip("pandas")
    bare = measqelm.simulate(event_table=False)
    frame = bare.file_events.to_pandas()
    assert len(frame) == 0
    assert list(frame.columns) == [field.name for field in dataclasses.fields(measqelm.FileEvent)]


def test_the_plot_shows_the_fibre_with_a_and_b(demo):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    fibre = demo.fibre
    assert fibre.source == "file's event table"
    assert fibre.from_sample < fibre.to_sample <= fibre.view_to_sample < demo.samples - 1
    ax = demo.plot()
    (line,) = ax.get_lines()[:1]
    assert list(line.get_xdata()) == list(demo.distance_m[: fibre.view_to_sample + 1])
    assert list(line.get_ydata()) == list(demo.levels_db[: fibre.view_to_sample + 1])
    assert ax.get_xlim() == (demo.distance_m[0], demo.distance_m[fibre.view_to_sample])
    verticals = {tuple(l.get_xdata()) for l in ax.get_lines()[1:]}
    assert (fibre.from_m, fibre.from_m) in verticals and (fibre.to_m, fibre.to_m) in verticals
    labels = [text.get_text() for text in ax.texts]
    assert {"A", "B"} <= set(labels) and [str(e.number) for e in demo.file_events] == [
        label for label in labels if label not in ("A", "B")]
    whole = demo.plot(view="all", events=False)
    assert whole.get_xlim() == (demo.distance_m[0], demo.distance_m[-1])
    assert [text.get_text() for text in whole.texts] == ["A", "B"]
    with pytest.raises(ValueError, match="'fibre' or 'all'"):
        demo.plot(view="zoom")
    matplotlib.pyplot.close("all")


@pytest.mark.parametrize(
    "module, call, package",
    [
        ("pandas", lambda t: t.events().to_pandas(), "python3-pandas"),
        ("matplotlib.pyplot", lambda t: t.plot(), "python3-matplotlib"),
    ],
)
def test_without_the_package_a_clear_error(demo, monkeypatch, module, call, package):
    monkeypatch.setitem(sys.modules, module, None)  # an import of it now fails
    with pytest.raises(ImportError, match=package):
        call(demo)
