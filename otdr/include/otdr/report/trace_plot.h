// Pictures of a trace with its markers, fitted lines and results: the
// scene, and its drawing with cairo to a file (plot_layout.h places its
// texts; scene_drawing.h draws it onto a report's page).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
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

// A second trace drawn on the scene's axis: sample k at firstPosition + k
// * spacing (0.01 m), levels in level units, as otdr::AxisTrace gives them.
struct PlotOverlay {
    std::string label;
    std::int32_t firstPosition = 0;
    std::int32_t spacing = 1;
    std::vector<std::uint16_t> levels;
};

// Other traces drawn over the record's, and the legend that names them.
struct PlotOverlays {
    std::string traceLabel;             // the record's trace in the legend; no legend when empty
    std::vector<PlotOverlay> overlays;  // in the legend after it
};

struct PlotScene {
    std::string title;
    std::vector<PlotMarker> markers;
    std::vector<PlotLine> lines;
    std::vector<PlotNote> notes;
    std::optional<std::pair<std::int32_t, std::int32_t>> range;  // positions shown; default the whole trace
};

enum class PlotFormat { svg, png };

// plotFormatOf: the format of a plot file by its extension, or empty for
// another.
std::optional<PlotFormat> plotFormatOf(const std::string& path);

// What a build without drawing (MEASQELM_PLOTS=OFF, where cairo and Pango
// are not at hand for the target) throws where it would draw: one line,
// "cannot draw PATH: built without plots and PDF reports".
struct DrawingUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// drawPlot: the scene to `path`, SVG or PNG by its extension, as
// layoutPlot places it (plot_layout.h); throws std::invalid_argument for
// another extension, FileError when it cannot write, DrawingUnavailable in
// a build without drawing. `overlays` are drawn over the record's trace
// in their own colours, named in a legend.
void drawPlot(const TraceRecord& record, const PlotScene& scene, const std::string& path,
              const PlotOverlays& overlays = {});

// The lines and markers of an event measurement, for a scene.
// Line 2 is left out where it means nothing (the fibre end's noise).
void addEventToScene(PlotScene& scene, const TraceRecord& record, const otdr::EventMeasurement& event,
                     const std::string& label, bool allMarkers, bool withLineAfter = true);

// A range around the given positions with a margin on each side.
std::pair<std::int32_t, std::int32_t> rangeAround(const TraceRecord& record, std::int32_t from, std::int32_t to);

}  // namespace otdr
