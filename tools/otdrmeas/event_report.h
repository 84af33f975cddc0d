// One file's events and link set beside the instrument's values, as a report and a plot.
#pragma once

#include "otdr/analysis/event_analysis.h"
#include "otdr/compare/file_comparison.h"
#include "otdr/report/trace_plot.h"
#include "otdr/trace/trace_file.h"
#include "report.h"

namespace otdrmeas {

struct EventReport {
    otdr::FileComparison comparison;
    Report report;
    otdr::PlotScene scene;
};

EventReport eventReport(const otdr::TraceFile& file, otdr::LineKind line);

// The same at the events the analysis detects on the trace (the file's
// thresholds), for a file without an event table.
EventReport analysedEventReport(const otdr::TraceFile& file, otdr::LineKind line);

// The link table: the end-to-end loss and ORL measured beside the file's.
Table linkTable(const otdr::LinkSummary& link);

// Where the file's event times count from, how sure the trace made it, and
// whether the file's markers stand (an origin the trace contradicts is
// measured by the window rule).
Table originTable(const otdr::TraceFile& file);

}  // namespace otdrmeas
