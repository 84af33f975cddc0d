// Pictures of a trace with its markers, fitted lines and results, drawn
// with cairo to a file or onto a page of a report.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measqelm.h"
#include "otdr/measure/measurements.h"

namespace otdr {

struct PlotMarker {
    std::int32_t position = 0;
    std::string label;
    bool failed = false;  // an event that fails its limits: drawn red and bold
};

// A fitted line drawn over the samples from `fromIndex` to `toIndex`.
struct PlotLine {
    otdr::LineKind kind = otdr::LineKind::leastSquares;
    double slope = 0.0;
    double refLevel = 0.0;
    std::int64_t nearIndex = 0;
    std::int64_t fromIndex = 0;
    std::int64_t toIndex = 0;
};

// A result written beside the trace at a position.
struct PlotNote {
    std::int32_t position = 0;
    std::string text;
};

struct PlotScene {
    std::string title;
    std::vector<PlotMarker> markers;
    std::vector<PlotLine> lines;
    std::vector<PlotNote> notes;
    std::optional<std::pair<std::int32_t, std::int32_t>> range;  // positions shown; default the whole trace
};

// Where a plot is drawn, in the surface's units (points on a PDF page,
// pixels in a PNG).
struct PlotBox {
    double x = 0.0, y = 0.0, width = 960.0, height = 540.0;
};

// isPlotPath: whether `path` names a file drawPlot writes (.svg, .png).
bool isPlotPath(const std::string& path);

// drawPlot: the scene to `path`, 960 by 540, SVG or PNG by its extension;
// throws std::invalid_argument for another extension and FileError when
// it cannot write.
void drawPlot(const TraceRecord& record, const PlotScene& scene, const std::string& path);

// drawScene: the scene onto `cr` within `box`, the title left out where
// it is empty. The caller owns the context and its surface.
void drawScene(cairo_t* cr, const TraceRecord& record, const PlotScene& scene, const PlotBox& box);

// The lines and markers of an event measurement, for a scene.
// Line 2 is left out where it means nothing (the fibre end's noise).
void addEventToScene(PlotScene& scene, const TraceRecord& record, const otdr::EventMeasurement& event,
                     const std::string& label, bool allMarkers, bool withLineAfter = true);

// A range around the given positions with a margin on each side.
std::pair<std::int32_t, std::int32_t> rangeAround(const TraceRecord& record, std::int32_t from, std::int32_t to);

}  // namespace otdr
