// Pictures of a trace with its markers, fitted lines and results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measqelm.h"
#include "otdr/measure/measurements.h"

namespace otdrmeas {

struct PlotMarker {
    std::int32_t position = 0;
    std::string label;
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

enum class PlotFormat { svg, png };

// The format of a plot file by its extension; throws UsageError for another.
PlotFormat plotFormatOf(const std::string& path);

// Draws the scene to `path`, SVG or PNG by its extension, as layoutPlot
// places it; throws
// UsageError for another extension and FileError when it cannot write. A
// build without plots (MEASQELM_PLOTS=OFF, where cairo is not at hand for
// the target) draws nothing and throws UsageError for a good extension too.
void drawPlot(const TraceRecord& record, const PlotScene& scene, const std::string& path);

struct PlotLayout;

// The layout drawPlot draws (see plot_layout.h), its texts measured in
// cairo's sans-serif face; in builds with plots.
PlotLayout layoutPlot(const TraceRecord& record, const PlotScene& scene);

// Hands back the font caches that cairo and fontconfig keep for the
// process's lifetime, so that a leak check at exit sees only the program's
// own memory; for a process that lays out no more plots (drawPlot calls it
// once drawn). In builds with plots.
void releasePlotFonts();

// The lines and markers of an event measurement, for a scene.
// Line 2 is left out where it means nothing (the fibre end's noise).
void addEventToScene(PlotScene& scene, const TraceRecord& record, const otdr::EventMeasurement& event,
                     const std::string& label, bool allMarkers, bool withLineAfter = true);

// A range around the given positions with a margin on each side.
std::pair<std::int32_t, std::int32_t> rangeAround(const TraceRecord& record, std::int32_t from, std::int32_t to);

}  // namespace otdrmeas
