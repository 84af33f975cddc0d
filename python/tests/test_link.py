"""measqelm.link: one fibre's traces grouped and analysed together, with otdrmeas link's fields and values."""

from __future__ import annotations

import dataclasses
import os

import pytest

import measqelm
from conftest import SAMPLES

FIBRE = dict(fibre_end_m=12000.0, range_m=14000.0,
             events=[measqelm.Splice(3000.0, 0.1), measqelm.Connector(6000.0, 0.3, 45.0)])


@pytest.fixture(scope="module")
def ends(tmp_path_factory):
    """One fibre from both ends, and another fibre of another length."""
    folder = tmp_path_factory.mktemp("fibre")
    measqelm.write_sor(measqelm.simulate(**FIBRE, seed=1), folder / "a.sor")
    measqelm.write_sor(measqelm.simulate(**FIBRE, seed=2, far_end=True), folder / "b.sor")
    measqelm.write_sor(measqelm.simulate(fibre_end_m=7000.0, range_m=9000.0, events=[measqelm.Splice(2000.0, 0.2)]),
                       folder / "other.sor")
    return folder


def test_the_two_ends_go_together_and_are_averaged(ends):
    links = measqelm.link([ends])
    assert [f.path for f in links.groups[0].files] == [str(ends / "a.sor"), str(ends / "b.sor")]
    assert [f.direction for f in links.groups[0].files] == ["A->B", "B->A"]
    assert [a.path for a in links.alone] == [str(ends / "other.sor")] and links.alone[0].why
    splice = next(e for e in links.groups[0].events if abs(e.position - 3000.0) < 15.0)
    assert splice.seen_from == "both"
    assert splice.loss == pytest.approx(0.1, abs=0.03)
    assert splice.loss == pytest.approx((splice.loss_ab + splice.loss_ba) / 2)
    assert splice.bend is False


def json_fields(value):
    """A result as otdrmeas's JSON holds it: the dataclass's fields, without the tool's _raw twins."""
    return dataclasses.asdict(value)


@pytest.mark.parametrize("pair", ["simulated", "shared"])
def test_every_value_is_otdrmeas_links(pair, ends, tool):
    if pair == "simulated":
        files = [str(ends / "a.sor"), str(ends / "b.sor")]
    else:
        files = [str(SAMPLES / f"lakeosoyoos__splice_{end}_1550.sor") for end in ("A__ELMMIL0005", "B__MILELM0005")]
        if not all(os.path.exists(f) for f in files):
            pytest.skip("the shared pair is not in the sample folder")
    ours = measqelm.link(files)
    theirs = tool("link", *files)
    assert len(ours.groups) == len(theirs["groups"]) == 1
    group, expected = ours.groups[0], theirs["groups"][0]
    renamed = {"from_event": "from", "to_event": "to"}
    for name in ("files", "events", "sections", "link"):
        rows = [json_fields(row) for row in getattr(group, name)]
        assert len(rows) == len(expected[name]), name
        for row, want in zip(rows, expected[name]):
            for key, value in row.items():
                want_value = want[renamed.get(key, key)]
                if isinstance(value, bool):
                    want_value = want_value == "yes"
                assert value == want_value, (name, key)
    assert json_fields(group.fibres) == expected["fibres"]


def test_pairs_and_settings(ends):
    links = measqelm.link([], pairs=[(ends / "a.sor", ends / "b.sor")], launch="500m", receive="none")
    fibres = links.groups[0].fibres
    assert fibres.launch_length == pytest.approx(500.0, abs=1.0)
    assert fibres.receive_connector is None and fibres.receive.startswith("none")
    with pytest.raises(ValueError, match="launch"):
        measqelm.link([ends], launch="soon")
    with pytest.raises(ValueError, match="one pair only"):
        measqelm.link([], pairs=[(ends / "a.sor", ends / "b.sor"), (ends / "b.sor", ends / "other.sor")])
    with pytest.raises(ValueError, match="bend_threshold_db"):
        measqelm.link([ends], bend_threshold_db=-1.0)


def test_an_unreadable_file_is_listed(ends, tmp_path):
    broken = tmp_path / "broken.sor"
    broken.write_bytes(b"Map")
    links = measqelm.link([ends / "a.sor", broken])
    assert [u.path for u in links.unread] == [str(broken)] and links.unread[0].error
