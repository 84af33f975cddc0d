// A cable's trace files judged against limits, in parallel: what its PDF
// report and its data show.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "otdr/acceptance/limits.h"
#include "otdr/acceptance/splice_grid.h"
#include "otdr/acceptance/trace_acceptance.h"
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

struct CableReport {
    Limits limits;
    std::vector<ReportedFibre> fibres;   // in the order the files were given
    std::vector<UnreadFile> unreadable;  // likewise
    CableSummary summary;                // over `fibres`, `unreadable` counted apart
    std::optional<SpliceGrid> splices;   // the splice report, where the fibres were measured from both ends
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

}  // namespace otdr
