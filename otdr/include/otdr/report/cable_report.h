// A cable's trace files judged against limits, in parallel: what its PDF
// report and its data show.
#pragma once

#include <functional>
#include <span>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "otdr/acceptance/fibre_acceptance.h"
#include "otdr/acceptance/limits.h"
#include "otdr/acceptance/splice_grid.h"
#include "otdr/acceptance/trace_acceptance.h"
#include "otdr/fibre/fibre_analysis.h"
#include "otdr/fibre/fibre_trace.h"
#include "otdr/trace/trace_file.h"

namespace otdr {

// A fibre of the report: its file (its record is plotted; the file holds
// only what measuring needs, Retention::recordOnly) and its acceptance.
struct ReportedFibre {
    TraceFile file;
    TraceAcceptance acceptance;
};

// A file given that could not be read or mapped, and why (FileError).
struct UnreadFile {
    std::string path;
    std::string error;
};

// A fibre whose traces were analysed together (from both ends, at several
// wavelengths), and judged.
struct ReportedGroup {
    FibreAnalysis analysis;  // its members index CableReport::traces
    FibreAcceptance acceptance;
};

struct CableReport {
    Limits limits;
    std::vector<ReportedFibre> fibres;   // fibres of one trace, in the order the files were given
    std::vector<UnreadFile> unreadable;  // likewise
    CableSummary summary;                // over `groups`, then `fibres`; `unreadable` counted apart
    // A report of linked traces (reportLinkedCable): the traces, the fibres
    // they make, and the splice report at each wavelength (the groups'
    // wavelengths, ascending).
    std::vector<FibreTrace> traces;
    std::vector<ReportedGroup> groups;
    std::vector<LoneTrace> alone;  // the traces that joined no group (judged alone, in `fibres`), and why
    std::vector<SpliceGrid> splices;
};

struct CableReportOptions {
    EventSource source = EventSource::table;
    LineKind line = LineKind::leastSquares;
    unsigned jobs = 0;               // threads; 0: one per core
    std::function<void()> advanced;  // called once per file done, from any thread; may be empty
};

// reportCable: each file loaded and judged (acceptTrace) on up to
// `options.jobs` threads, then summed (summariseCable; each fibre's name
// fibreName). A file that cannot be read is listed, not thrown.
CableReport reportCable(const std::vector<std::string>& files, const Limits& limits,
                        const CableReportOptions& options = {});

// Files read as a fibre's traces, and those that could not be.
struct LoadedTraces {
    std::vector<FibreTrace> traces;  // in the order given, those read
    std::vector<std::string> paths;  // the path of each (as given)
    std::vector<UnreadFile> unreadable;
};

// loadFibreTraces: each file read (loadFibreTrace: its table's events, or
// the analysis's where it has none or `options.source` asks for them) on
// up to `options.jobs` threads, `options.advanced` called per file.
LoadedTraces loadFibreTraces(const std::vector<std::string>& files, const CableReportOptions& options);

struct LinkedCableOptions {
    FibreOptions fibre;      // bends, launch and receive fibres, lines
    ClosureOptions closures;  // where the splice report's closures are
    unsigned jobs = 0;       // threads for the grouping's fits and the groups' analyses; 0: one per core
    std::function<void()> advanced;  // called once per group analysed, from any thread; may be empty
};

// reportLinkedCable: the traces grouped (the `pairs` by hand, indices into
// loaded.traces; the rest by evidence: groupLinks, its fits on up to
// options.jobs threads), each group analysed
// from both ends and at every wavelength (analyseFibre, on up to
// options.jobs threads) and judged (acceptFibre); a trace that joined no
// group judged alone (acceptMeasured, as reportCable would); the splice
// report of the groups at each wavelength (fibreSplicesOf, spliceGrid;
// without groups one grid saying so); all summed, the groups first. Throws std::invalid_argument for a pair
// that names a trace out of range, twice, or in two pairs.
CableReport reportLinkedCable(LoadedTraces loaded, std::span<const std::pair<std::size_t, std::size_t>> pairs,
                              const Limits& limits, const LinkedCableOptions& options = {});

}  // namespace otdr
