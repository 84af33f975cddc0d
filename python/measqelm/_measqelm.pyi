"""Type stubs of the extension under the measqelm package (the binding; use the package's modules)."""

from typing import Optional, Sequence

import numpy as np
import numpy.typing as npt

NO_VALUE: int
VERSION: tuple[int, int, int]

class SorError(Exception):
    """A trace file that cannot be read or measured; block, offset and message are the reader's, or None."""

    block: Optional[str]
    offset: Optional[int]
    message: Optional[str]

class LimitsError(ValueError):
    """Limits that cannot be used; file, line, column and field say where (0 and empty where nowhere)."""

    file: str
    line: int
    column: int
    field: str

class Limits:
    """Limits a link is judged by, from a preset or a file."""

    @property
    def name(self) -> str: ...
    @property
    def source(self) -> str: ...
    @property
    def layers(self) -> list[str]: ...
    @property
    def entries(self) -> list[tuple[str, float, str, str]]: ...

class Segment:
    """One acquisition segment of the linear samples (SegmentEntry)."""

    level_offset: int
    first_index: int
    last_index: int
    count_a: int
    count_b: int
    count_c: int
    baseline: int
    count_d: int
    scale_shift: int
    def __init__(
        self,
        *,
        level_offset: int = 0,
        first_index: int = 0,
        last_index: int = 0,
        count_a: int = 1,
        count_b: int = 1,
        count_c: int = 1,
        baseline: int = 0,
        count_d: int = 1,
        scale_shift: int = 0,
    ) -> None: ...

class Record:
    """A TraceRecord over levels and linear arrays that it keeps alive, never copied or written."""

    dist_start: int
    dist_end: int
    sample_spacing: int
    pulse_width: int
    start_level: int
    bsc_level: int
    data_flag: int
    calc_mode: int
    seg_count: int
    lin_shift: int
    trace_kind: int
    gain_mode: int
    segments: list[Segment]
    def __init__(
        self,
        levels: npt.ArrayLike,
        linear: npt.ArrayLike,
        *,
        sample_spacing: int,
        dist_start: int = 0,
        dist_end: Optional[int] = None,
        pulse_width: int = 0,
        start_level: int = 0,
        bsc_level: int = 0,
        data_flag: int = 1,
        calc_mode: int = 0,
        segments: Sequence[Segment] = ...,
        seg_count: Optional[int] = None,
        lin_shift: int = 0,
        trace_kind: int = 0,
        gain_mode: int = 0,
    ) -> None: ...
    @property
    def levels(self) -> npt.NDArray[np.uint16]: ...
    @property
    def linear(self) -> npt.NDArray[np.uint32]: ...

class LossResult:
    """MeasLossTORL's result record."""

    @property
    def distance(self) -> int: ...
    @property
    def loss(self) -> int: ...
    @property
    def loss_per_km(self) -> int: ...
    @property
    def sat_state(self) -> int: ...
    @property
    def return_loss(self) -> int: ...
    @property
    def slope(self) -> float: ...
    @property
    def ref_level(self) -> float: ...

class SpliceResult:
    """MeasSpliceReturn's result record."""

    @property
    def splice_loss(self) -> int: ...
    @property
    def reflectance(self) -> int: ...
    @property
    def saturated(self) -> int: ...
    @property
    def peak_height(self) -> int: ...
    @property
    def loss_before(self) -> int: ...
    @property
    def loss_after(self) -> int: ...
    @property
    def slope_before(self) -> float: ...
    @property
    def ref_level_before(self) -> float: ...
    @property
    def slope_after(self) -> float: ...
    @property
    def ref_level_after(self) -> float: ...

def loss_lsa2pa(approx_mode: int, markers: Sequence[int], record: Record) -> int: ...
def total_return_loss(markers: Sequence[int], record: Record) -> tuple[int, int]: ...
def splice_return(approx_mode: int, markers: Sequence[int], record: Record) -> SpliceResult: ...
def loss_torl(approx_mode: int, markers: Sequence[int], record: Record) -> LossResult: ...
def saturation(mode: int, record: Record) -> int: ...

class TraceFile:
    """A trace file read and mapped onto a record."""

    @property
    def path(self) -> str: ...
    @property
    def acquisition(self) -> dict: ...
    @property
    def origin(self) -> dict: ...
    @property
    def record(self) -> Record: ...
    @property
    def levels(self) -> npt.NDArray[np.uint16]: ...
    @property
    def linear(self) -> npt.NDArray[np.uint32]: ...
    @property
    def file_levels(self) -> npt.NDArray[np.uint16]: ...
    @property
    def positions(self) -> npt.NDArray[np.int32]: ...
    @property
    def quirks(self) -> list[str]: ...
    @property
    def read_notes(self) -> list[str]: ...
    @property
    def events(self) -> list[dict]: ...
    @property
    def link(self) -> dict: ...
    def compare(self, two_point: bool, analyse: bool = False) -> dict: ...
    def analyse(
        self,
        splice_db: Optional[float],
        reflectance_db: Optional[float],
        end_db: Optional[float],
        limits: Optional[Limits] = None,
    ) -> dict: ...
    def accept(self, limits: Limits, analyse: bool, two_point: bool) -> dict: ...
    def fibre_span(self) -> dict: ...
    def to_bytes(self) -> bytes: ...
    def write(self, path: str) -> None: ...

class SimulatedLink:
    """A simulated link's truth."""

    @property
    def model(self) -> dict: ...
    @property
    def events(self) -> list[tuple[str, float, float, Optional[float]]]: ...
    def true_return_loss_db(self, near_m: float, far_m: float) -> float: ...
    def ideal_level_db(self, position_m: float) -> float: ...

def read_file(path: str) -> TraceFile: ...
def read_bytes(data: bytes, name: str) -> TraceFile: ...
def simulate(changes: dict, event_table: bool = True, far_end: bool = False) -> tuple[TraceFile, SimulatedLink]: ...
def demo_link_model() -> dict: ...
def marker_at_metres(record: Record, metres: float) -> Optional[int]: ...
def marker_at_index(record: Record, index: int) -> Optional[int]: ...
def index_of_position(record: Record, position: int) -> int: ...
def measure_section(record: Record, near: int, far: int, two_point: bool) -> LossResult: ...
def measure_event(record: Record, markers: Sequence[int], two_point: bool) -> SpliceResult: ...
def measure_return_loss(record: Record, near: int, far: int) -> tuple[Optional[int], int]: ...
def summarise_saturation(record: Record) -> tuple[Optional[int], int, int]: ...
def link(
    paths: list[str],
    pairs: list[tuple[int, int]],
    launch: str,
    receive: str,
    bend_threshold_db: float,
    analyse: bool,
    two_point: bool,
) -> dict: ...
def presets() -> list[str]: ...
def preset_text(name: str) -> str: ...
def resolve_limits(preset_or_file: str) -> Limits: ...
def parse_limits(text: str, name: str, base: Optional[Limits]) -> Limits: ...
def report(paths: Sequence[str], limits: Limits, output: Optional[str], analyse: bool, jobs: int) -> dict: ...
def report_linked(
    paths: Sequence[str],
    pairs: Sequence[tuple[int, int]],
    limits: Limits,
    pdf: Optional[str],
    workbook: Optional[str],
    analyse: bool,
    jobs: int,
    launch: str,
    receive: str,
    closures_m: Sequence[float],
) -> dict: ...
