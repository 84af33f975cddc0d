// One trace file accepted or not: its header, its events measured and its
// link judged against the limits, as every report of it shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "otdr/acceptance/limits.h"
#include "otdr/acceptance/link_values.h"
#include "otdr/acceptance/verdicts.h"
#include "otdr/compare/file_comparison.h"
#include "otdr/measure/measurements.h"
#include "otdr/trace/acquisition.h"
#include "otdr/trace/trace_file.h"

namespace otdr {

// What a report's header says of a trace, from the file's GenParams,
// SupParams and FxdParams; a text the file leaves out is empty. Texts are
// trimmed of spaces and held as UTF-8: a byte of the file's that is no
// part of UTF-8 (a legacy code page's letter) stands as U+FFFD.
struct FibreHeader {
    std::string cableId;
    std::string fibreId;
    std::string locationA;  // the originating location, where the trace was taken from
    std::string locationB;  // the terminating location
    std::string operatorName;
    std::string comment;
    std::optional<std::uint32_t> dateTime;  // seconds since 1970-01-01 UTC; empty where the file writes 0
    std::string instrument;                 // supplier, mainframe and its serial, as far as the file names them
    Acquisition acquisition;                // wavelength, pulse, spacing, averages, ...
    std::optional<double> rangeKm;          // the acquisition range, where the file gives one
    std::optional<double> averagingTimeS;   // version 2 files: the averaging time in seconds
};

// fibreHeaderOf: the header of the file's trace (FxdParams is required,
// as for every mapped trace).
FibreHeader fibreHeaderOf(const TraceFile& file);

// formatDateTime: "2019-05-07 14:03 UTC".
std::string formatDateTime(std::uint32_t secondsSince1970);

// fibreName: the fibre's name for people: "<cable> <fibre>" (or either
// alone) where the file names them, else the file's name without its
// folder.
std::string fibreName(const FibreHeader& header, const std::string& path);

// Which events a trace is judged at.
enum class EventSource {
    table,     // the file's event table measured at its markers; the analysis's events where it has none
    analysis,  // the events the analysis detects, at the file's thresholds, whatever the file's table
};

struct TraceAcceptance {
    std::string path;
    FibreHeader header;
    bool analysed = false;    // judged at the analysis's events (EventSource, or a file without a table)
    FileComparison measured;  // the events as judged and the link summary over them (from the launch fibre's end)
    LinkValues values;
    LinkVerdicts verdicts;
};

// acceptTrace: the file's events measured with `line` (compareFile, or
// measureAnalysedEvents), taken as LinkValues (linkValuesOf) and judged
// (judgeLink) at the file's wavelength. A file with a user offset has a
// launch fibre, ending where the offset puts it (the front panel's time
// after the first sample plus the offset): the link summary is taken
// anew from there, so that neither the launch fibre's loss nor its length
// counts as the link's. Reentrant; the file is only read.
TraceAcceptance acceptTrace(const TraceFile& file, const Limits& limits, EventSource source = EventSource::table,
                            LineKind line = LineKind::leastSquares);

// acceptMeasured: the same for events measured already: compareFile's, or
// an analysis's (comparedEvents and its link; `analysed` set).
TraceAcceptance acceptMeasured(const TraceFile& file, FileComparison measured, bool analysed, const Limits& limits);

// One fibre of a cable in sum (a trace, or a fibre's traces together):
// a row of a report's first page and of its summary data.
struct FibreSummary {
    std::string path;  // the file, or the files joined by " + "
    std::string name;  // fibreName
    double wavelengthNm = 0.0;
    Outcome outcome = Outcome::notJudged;
    std::size_t events = 0;                             // its events that some limit judged
    std::size_t passed = 0, failed = 0, notJudged = 0;  // its verdicts
    std::optional<EventValues> worstEvent;              // LinkVerdicts::worst's event
    std::optional<Verdict> worstVerdict;                // and the verdict that made it the worst
};

// fibreSummary: the row of a fibre judged as `verdicts`.
FibreSummary fibreSummary(const std::string& path, const std::string& name, const LinkVerdicts& verdicts);

struct CableSummary {
    std::size_t fibres = 0;
    std::size_t passed = 0, failed = 0, notJudged = 0;  // fibres by outcome
    std::size_t unreadable = 0;                         // files given that could not be read: no fibre of the sum
    std::size_t events = 0;                             // the fibres' events judged
    std::size_t verdictsPassed = 0, verdictsFailed = 0, verdictsNotJudged = 0;
    std::vector<FibreSummary> rows;  // in the order given
};

// summariseCable: the fibres' outcomes and counts.
CableSummary summariseCable(std::vector<FibreSummary> rows, std::size_t unreadable = 0);

}  // namespace otdr
