// One fibre's traces analysed together, as a report and a plot of both directions.
#pragma once

#include <span>
#include <string>

#include "otdr/fibre/fibre_analysis.h"
#include "otdr/fibre/trace_grouping.h"
#include "otdr/report/trace_plot.h"
#include "report.h"

namespace otdrmeas {

// The group's report: its files, the combined events (one row per event
// and wavelength), the sections, the link per wavelength, and how the
// launch and receive fibres were decided; the notes say how it formed.
Report linkReport(std::span<const otdr::FibreTrace> traces, const otdr::FibreAnalysis& analysis);

// The group's first trace with the others laid on its axis (the far end's
// mirrored), each combined event marked with its number, its loss noted
// where both ends see it, a bend said.
struct LinkPlot {
    otdr::PlotScene scene;
    otdr::PlotOverlays overlays;
};
LinkPlot linkPlot(std::span<const otdr::FibreTrace> traces, const otdr::FibreAnalysis& analysis);

// Traces that joined no group, and why.
Table aloneTable();
void addAlone(Table& table, const std::string& path, const std::string& why);

}  // namespace otdrmeas
