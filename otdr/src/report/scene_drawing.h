// A plot's scene drawn onto a cairo surface the caller owns: a page of a report.
#pragma once

#include <cairo.h>

#include "otdr/report/trace_plot.h"

namespace otdr {

// Where a plot is drawn, in the surface's units (points on a PDF page,
// pixels in a PNG); the plot's margins and texts scale with its width.
struct PlotBox {
    double x = 0.0, y = 0.0, width = 960.0, height = 540.0;
};

// drawScene: the scene onto `cr` within `box`, the title left out where
// it is empty.
void drawScene(cairo_t* cr, const TraceRecord& record, const PlotScene& scene, const PlotBox& box);

}  // namespace otdr
