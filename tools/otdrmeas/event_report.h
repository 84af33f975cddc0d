// One file's events and link set beside the instrument's values, as a report and a plot.
#pragma once

#include "otdr/file_comparison.h"
#include "otdr/trace_file.h"
#include "plot.h"
#include "report.h"

namespace otdrmeas {

struct EventReport {
    otdr::FileComparison comparison;
    Report report;
    PlotScene scene;
};

EventReport eventReport(const otdr::TraceFile& file, otdr::LineKind line);

}  // namespace otdrmeas
