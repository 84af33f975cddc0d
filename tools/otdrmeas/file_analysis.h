// One file's events and link measured and set beside the instrument's values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "event_analysis.h"
#include "plot.h"
#include "report.h"
#include "trace_file.h"

namespace otdrmeas {

struct FileAnalysis {
    Report report;
    std::vector<AnalysedEvent> events;
    PlotScene scene;
    std::optional<double> largestLossDifferenceDb;         // over events with both values
    std::optional<double> largestReflectanceDifferenceDb;  // over reflective, unsaturated events
};

FileAnalysis analyseFile(const TraceFile& file, LineKind line);

}  // namespace otdrmeas
