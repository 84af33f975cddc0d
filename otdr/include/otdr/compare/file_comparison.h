// One file's events and link measured beside the instrument's values.
#pragma once

#include <optional>
#include <vector>

#include "otdr/compare/event_comparison.h"
#include "otdr/measure/link_summary.h"
#include "otdr/measure/measurements.h"
#include "otdr/trace/trace_file.h"

namespace otdr {

struct FileComparison {
    std::vector<ComparedEvent> events;
    LinkSummary link;
    // Over the events up to the fibre end (events past it are left out):
    std::optional<double> largestLossDifferenceDb;         // events with both values
    std::optional<double> largestReflectanceDifferenceDb;  // reflective events neither side found saturated
};

// compareFile: every event of the file's table measured with `line`, and
// the link summary; by the window rule throughout where the trace
// contradicts the file's origin (TimeOrigin::contradicted).
FileComparison compareFile(const TraceFile& file, LineKind line);

}  // namespace otdr
