// A fibre's traces in one plot: the first on its own axis, the others laid on it.
#pragma once

#include <span>

#include "otdr/fibre/fibre_analysis.h"
#include "otdr/fibre/fibre_trace.h"
#include "otdr/report/trace_plot.h"

namespace otdr {

// The group's first trace with the others laid on its axis (the far end's
// mirrored), each combined event marked with its number, its loss noted
// where both ends see it, a bend said; the range the fibre, not the noise
// the acquisition runs on into.
struct LinkPlot {
    PlotScene scene;
    PlotOverlays overlays;
};
LinkPlot linkPlot(std::span<const FibreTrace> traces, const FibreAnalysis& analysis);

}  // namespace otdr
