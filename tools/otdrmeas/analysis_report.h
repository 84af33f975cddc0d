// One file's detected events beside its own table, as a report and a plot.
#pragma once

#include <string>

#include "otdr/analysis/event_analysis.h"
#include "otdr/compare/analysis_comparison.h"
#include "otdr/compare/analysis_scorecard.h"
#include "otdr/report/trace_plot.h"
#include "otdr/trace/trace_file.h"
#include "report.h"

namespace otdrmeas {

struct AnalysisReport {
    otdr::TraceAnalysis analysis;
    otdr::AnalysisComparison comparison;
    otdr::FileScore score;  // against the file's table (files 0 without one)
    std::string family;     // otdr::makerFamily of the file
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

// The scorecard's counts as a table named `name`: one vertical row for
// `scores` of one entry with an empty label, else a row per entry with
// its label (a maker family, "all") in a first column.
Table scoreTable(const std::string& name, const std::string& title,
                 const std::vector<std::pair<std::string, otdr::AnalysisScore>>& scores);

}  // namespace otdrmeas
