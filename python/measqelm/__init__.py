"""measqelm: OTDR trace files read and measured at markers, the same to the last bit as the C library and otdrmeas.

    >>> import measqelm
    >>> trace = measqelm.read_sor("link.sor")
    >>> trace.loss(3100.0, 7400.0).loss_db          # metres, in the file's own origin
    >>> trace.loss(3100, 7400, index=True)          # sample indices, said explicitly
    >>> trace.event(7500, 6500, 7497, 7525, 8500, 7509).reflectance_db
    >>> trace.events().events                       # every event of the file's table
    >>> trace.analyse().events                      # every event the automatic analysis finds
    >>> trace.accept("iec-14763-3").outcome         # judged against a preset or a TOML limits file
    >>> measqelm.report(["traces/"], "report.pdf")  # a cable's acceptance report, as otdrmeas report
    >>> trace.events().to_pandas()                  # a DataFrame, a row per event (needs pandas)
    >>> trace.plot()                                # the trace on its fibre, with matplotlib
    >>> measqelm.link(["a-end.sor", "b-end.sor"]).groups[0].events   # each event from both ends, averaged

Results are frozen dataclasses (``measqelm.results``) with None where the
library has no value and the record's integers beside; ``trace.levels_raw``
and ``trace.linear_raw`` are numpy views of the record's samples.
``measqelm.raw`` has the five exported functions on records built from
numpy arrays; ``python3 -m measqelm.batch`` measures many files on a Dask
cluster.
"""

from . import acceptance, raw, results
from .frames import ResultTable
from ._measqelm import VERSION, SorError
from .acceptance import (
    PRESETS,
    Acceptance,
    CableReport,
    CableSummary,
    FibreHeader,
    JudgedEvent,
    JudgedSection,
    LimitEntry,
    Limits,
    LimitsError,
    Verdict,
    limits,
    parse_limits,
    preset_text,
    report,
)
from .results import (
    AnalysedEvent,
    Analysis,
    AnalysisScore,
    ComparedEvent,
    EventMatch,
    EventResult,
    EventsReport,
    FibreSpan,
    FileEvent,
    FileLink,
    LinkSummary,
    Marker,
    ReturnLoss,
    Saturation,
    SectionLoss,
    Thresholds,
    TimeOrigin,
)
from .fibre import EndFibres, FibreEvent, FibreFile, FibreGroup, FibreLink, FibreLinks, FibreSection, LoneTrace, link
from .simulation import Connector, LinkTruth, SimulatedTrace, Splice, TrueEvent, demo_link_model, simulate
from .trace import Trace, read_sor, write_sor

__version__ = ".".join(str(part) for part in VERSION)

__all__ = [
    "PRESETS",
    "Acceptance",
    "AnalysedEvent",
    "CableReport",
    "CableSummary",
    "FibreHeader",
    "JudgedEvent",
    "JudgedSection",
    "LimitEntry",
    "Limits",
    "LimitsError",
    "Verdict",
    "acceptance",
    "limits",
    "parse_limits",
    "preset_text",
    "report",
    "Analysis",
    "AnalysisScore",
    "ComparedEvent",
    "Connector",
    "EventMatch",
    "EventResult",
    "EndFibres",
    "EventsReport",
    "FibreEvent",
    "FibreFile",
    "FibreGroup",
    "FibreLink",
    "FibreLinks",
    "FibreSection",
    "FibreSpan",
    "FileEvent",
    "FileLink",
    "LinkSummary",
    "LinkTruth",
    "LoneTrace",
    "Marker",
    "ResultTable",
    "ReturnLoss",
    "Saturation",
    "SectionLoss",
    "SimulatedTrace",
    "SorError",
    "Splice",
    "Thresholds",
    "TimeOrigin",
    "Trace",
    "TrueEvent",
    "demo_link_model",
    "link",
    "raw",
    "read_sor",
    "results",
    "simulate",
    "write_sor",
]
