// One file's detected events beside its own table, as a report and a plot.
#pragma once

#include <string>

#include "otdr/analysis/event_analysis.h"
#include "otdr/compare/analysis_comparison.h"
#include "otdr/report/trace_plot.h"
#include "otdr/trace/trace_file.h"
#include "report.h"

namespace otdrmeas {

struct AnalysisReport {
    otdr::TraceAnalysis analysis;
    otdr::AnalysisComparison comparison;
    Report report;
    otdr::PlotScene scene;
};

// The file's thresholds (or the defaults) with the overrides of
// "SPLICE,REFLECTANCE,END" in dB applied; an empty field keeps its value.
// Throws UsageError for a malformed override.
otdr::AnalysisThresholds thresholdsFor(const sor::SorFile& file, const std::string& overrides);

// The analysis of the file's trace: the detected events, their match with
// the file's table (when it has one), the link, and the plot's scene.
AnalysisReport analysisReport(const otdr::TraceFile& file, const std::string& thresholds);

}  // namespace otdrmeas
