// Where a plot's parts go: the picture's size, the trace's frame, and the box of every text, none overlapping another.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "measqelm.h"
#include "otdr/report/trace_plot.h"

namespace otdr {

// A text's box in the picture, in pixels from the top left corner.
struct Box {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};

// Whether two boxes share more than an edge.
bool overlaps(const Box& a, const Box& b);

struct Label {
    std::string text;
    double fontSize = 10.0;
    Box box;  // the text is drawn from box.x with its baseline at box.y + fontSize
    // A line from the box to what it labels (x1, y1, x2, y2), where the box could not lie on it.
    std::optional<std::array<double, 4>> leader;
    bool emphasised = false;  // a marker's label of an event that fails its limits (PlotMarker::failed)
};

// The samples drawn and the level range over the plot's area.
struct Frame {
    std::int64_t firstIndex = 0, lastIndex = 0;
    double minDb = 0.0, maxDb = 1.0;
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;  // the plot's area
    const TraceRecord* record = nullptr;

    double x(std::int64_t index) const;
    double y(double levelDb) const;
    double levelDb(std::int64_t index) const;
    // The x of a position (0.01 m) between the record's samples, for an
    // overlay's samples; and whether the frame shows it.
    double xAtPosition(double position) const;
    bool shows(double position) const;
};

// The plot's layout. Marker labels stand in rows above the plot's area,
// each spread sideways from its marker as little as keeps it clear of its
// neighbours, with a leader down to the marker's line; as many rows as
// their widths need (each event's number readable at a hundred events).
// Notes (results) stand in up to three rows at the top of the plot's
// area, each within 150 px of its position, with a leader to the trace
// there; when they need more rows or would stand further off, they are
// listed in order under the plot instead, in columns read
// downwards, each starting with its event's number as the marker labels
// do, and the picture grows to hold the list. Every label lies within the
// picture and none overlaps another.
struct PlotLayout {
    double width = 0.0, height = 0.0;
    Frame frame;
    Label title;
    std::vector<double> gridX, gridY;  // the grid lines' pixel positions (the axes' ticks)
    std::vector<Label> axisLabels;     // the axes' numbers and names
    std::vector<Label> markerLabels;   // in the scene's order, those of markers within the frame
    std::vector<Label> notes;          // in the scene's order
    bool notesListed = false;          // the notes listed under the plot
    // The traces' legend in the title's row, right-aligned: the record's
    // trace, then each overlay; each box holds a swatch of kSwatchWidth
    // before its text. Empty without overlays' labels.
    std::vector<Label> legend;

    std::vector<const Label*> labels() const;  // every label
};

// The width in pixels of a text at a font size.
using TextWidth = std::function<double(const std::string& text, double fontSize)>;

// The picture's size before notes listed under it make it taller: that of
// a plot file, and the width every plot is laid out at (a report's page
// scales it; see scene_drawing.h).
inline constexpr double kPlotWidth = 960.0, kPlotHeight = 540.0;

inline constexpr double kSwatchWidth = 18.0;

// layoutPlot: the layout of `scene` on `record`, `height` tall (the frame
// and the rows of labels within it), texts measured by `width`; the level
// range holds the overlays' samples within the frame too, and the title
// gives their legend its room.
PlotLayout layoutPlot(const TraceRecord& record, const PlotScene& scene, const TextWidth& width,
                      double height = kPlotHeight, const PlotOverlays& overlays = {});

// layoutPlot: the layout drawPlot draws, its texts measured in cairo's
// sans-serif face; in builds with drawing.
PlotLayout layoutPlot(const TraceRecord& record, const PlotScene& scene);

}  // namespace otdr
