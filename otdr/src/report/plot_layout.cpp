// Placing a plot's texts: marker labels stacked in rows above the trace, notes in rows over it or listed under it.
#include "otdr/report/plot_layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "otdr/trace/positions.h"

namespace otdr {
namespace {

constexpr double kBaseWidth = kPlotWidth;
constexpr double kLeft = 70.0, kRight = 20.0, kBottom = 50.0;
constexpr double kTitleBand = 34.0;  // the title, above the marker labels
constexpr double kTitleFont = 14.0, kAxisFont = 11.0, kMarkerFont = 10.0, kNoteFont = 11.0, kListFont = 10.0;
constexpr double kMarkerGap = 4.0, kNoteGap = 14.0;  // between labels in a row
constexpr double kFarthestNote = 150.0;              // from its position, for a note over the trace
constexpr double kMarkerRow = 14.0, kNoteRow = 16.0, kListRow = 15.0;
constexpr std::size_t kMostNoteRows = 3;
constexpr double kListGap = 16.0;  // between the columns of listed notes
constexpr double kLegendFont = 11.0, kLegendGap = 12.0;

double boxHeight(double fontSize) { return fontSize + 4.0; }

Label labelAt(const std::string& text, double fontSize, double x, double y, const TextWidth& width) {
    return {text, fontSize, {x, y, width(text, fontSize), boxHeight(fontSize)}, std::nullopt};
}

// A step of 1, 2 or 5 times a power of ten giving about `count` ticks.
double tickStep(double span, double count) {
    const double raw = span / count;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0})
        if (decade * factor >= raw) return decade * factor;
    return decade * 10.0;
}

Frame frameFor(const TraceRecord& record, const PlotScene& scene, double height, const PlotOverlays& overlays) {
    Frame frame;
    frame.record = &record;
    frame.lastIndex = otdr::lastIndex(record);
    if (scene.range) {
        frame.firstIndex =
            std::clamp<std::int64_t>(otdr::indexOfPosition(record, scene.range->first), 0, frame.lastIndex);
        frame.lastIndex = std::clamp<std::int64_t>(otdr::indexOfPosition(record, scene.range->second),
                                                   frame.firstIndex + 1, frame.lastIndex);
    }
    double low = INFINITY, high = -INFINITY;
    for (std::int64_t i = frame.firstIndex; i <= frame.lastIndex; ++i) {
        low = std::min(low, frame.levelDb(i));
        high = std::max(high, frame.levelDb(i));
    }
    for (const PlotOverlay& overlay : overlays.overlays)
        for (std::size_t k = 0; k < overlay.levels.size(); ++k)
            if (frame.shows(overlay.firstPosition + static_cast<double>(k) * overlay.spacing)) {
                low = std::min(low, overlay.levels[k] / 1000.0);
                high = std::max(high, overlay.levels[k] / 1000.0);
            }
    const double margin = std::max(0.5, (high - low) * 0.08);
    frame.minDb = low - margin;
    frame.maxDb = high + margin;
    frame.left = kLeft;
    frame.right = kBaseWidth - kRight;
    frame.bottom = height - kBottom;
    return frame;
}

// The fewest rows that hold labels of these widths within `span`, the
// labels taken in order of position and dealt to the rows in turn (so that
// neighbours stand in different rows).
std::size_t rowsFor(const std::vector<std::size_t>& order, const std::vector<double>& widths, double span, double gap) {
    for (std::size_t rows = 1; rows < order.size(); ++rows) {
        std::vector<double> used(rows, -gap);
        for (std::size_t k = 0; k < order.size(); ++k) used[k % rows] += widths[order[k]] + gap;
        if (*std::max_element(used.begin(), used.end()) <= span) return rows;
    }
    return std::max<std::size_t>(order.size(), 1);
}

// Left edges for one row of labels, in order of position: each as near its
// centre as keeps it `gap` clear of its neighbours within low..high.
std::vector<double> spreadRow(const std::vector<double>& centres, const std::vector<double>& widths, double low,
                              double high, double gap) {
    std::vector<double> left(centres.size());
    double next = low;
    for (std::size_t k = 0; k < centres.size(); ++k) {
        left[k] = std::max(centres[k] - widths[k] / 2.0, next);
        next = left[k] + widths[k] + gap;
    }
    double limit = high;
    for (std::size_t k = centres.size(); k-- > 0;) {
        left[k] = std::max(low, std::min(left[k], limit - widths[k]));
        limit = left[k] - gap;
    }
    return left;
}

// Labels at `anchors` (x) placed in rows from `top`, `rowHeight` apart,
// within low..high and `gap` apart; returns how many rows they took.
std::size_t placeInRows(std::vector<Label>& labels, const std::vector<double>& anchors, double top, double rowHeight,
                        double low, double high, double gap) {
    std::vector<std::size_t> order(labels.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return anchors[a] < anchors[b]; });
    std::vector<double> widths;
    for (const Label& label : labels) widths.push_back(label.box.width);
    const std::size_t rows = rowsFor(order, widths, high - low, gap);
    for (std::size_t row = 0; row < rows; ++row) {
        std::vector<std::size_t> members;
        for (std::size_t k = row; k < order.size(); k += rows) members.push_back(order[k]);
        std::vector<double> centres, memberWidths;
        for (std::size_t m : members) {
            centres.push_back(anchors[m]);
            memberWidths.push_back(widths[m]);
        }
        const std::vector<double> left = spreadRow(centres, memberWidths, low, high, gap);
        for (std::size_t k = 0; k < members.size(); ++k) {
            labels[members[k]].box.x = left[k];
            labels[members[k]].box.y = top + static_cast<double>(row) * rowHeight;
        }
    }
    return labels.empty() ? 0 : rows;
}

// Keeps a label only where it stays clear of those kept already and within the picture.
void keepIfClear(std::vector<Label>& kept, Label label, double width, double height) {
    const Box& b = label.box;
    if (b.x < 0.0 || b.y < 0.0 || b.x + b.width > width || b.y + b.height > height) return;
    for (const Label& other : kept)
        if (overlaps(other.box, b)) return;
    kept.push_back(std::move(label));
}

void layoutAxes(PlotLayout& layout, const TraceRecord& record, const TextWidth& width) {
    const Frame& frame = layout.frame;
    std::vector<Label>& kept = layout.axisLabels;
    const double firstM = otdr::positionToMetres(otdr::positionOfIndex(record, frame.firstIndex));
    const double lastM = otdr::positionToMetres(otdr::positionOfIndex(record, frame.lastIndex));
    const bool inKm = lastM - firstM >= 2000.0;
    const std::string distance = inKm ? "distance [km]" : "distance [m]";
    keepIfClear(kept,
                labelAt(distance, kAxisFont, (frame.left + frame.right - width(distance, kAxisFont)) / 2.0,
                        frame.bottom + kBottom - 24.0, width),
                layout.width, layout.height);
    keepIfClear(kept, labelAt("level [dB]", kAxisFont, 8.0, frame.top - boxHeight(kAxisFont) - 12.0, width),
                layout.width, layout.height);

    const double scale = inKm ? 1000.0 : 1.0;
    const double step = tickStep((lastM - firstM) / scale, 8.0);
    const double spacingM = record.sampleSpacing / 100.0;
    for (double tick = std::ceil(firstM / scale / step) * step; tick <= lastM / scale; tick += step) {
        const double x = frame.x(frame.firstIndex + std::llround((tick * scale - firstM) / spacingM));
        layout.gridX.push_back(x);
        const std::string text = fmt::format("{:g}", tick);
        keepIfClear(kept, labelAt(text, kAxisFont, x - width(text, kAxisFont) / 2.0, frame.bottom + 6.0, width),
                    layout.width, layout.height);
    }
    const double dbStep = tickStep(frame.maxDb - frame.minDb, 6.0);
    for (double tick = std::ceil(frame.minDb / dbStep) * dbStep; tick <= frame.maxDb; tick += dbStep) {
        const double y = frame.y(tick);
        layout.gridY.push_back(y);
        // A tick reached by adding steps may be -0 or 1e-15 off a round value.
        const std::string text = fmt::format("{:g}", std::abs(tick) < dbStep * 1e-6 ? 0.0 : tick);
        keepIfClear(kept, labelAt(text, kAxisFont, 8.0, y - boxHeight(kAxisFont) / 2.0, width), layout.width,
                    layout.height);
    }
}

// The markers' labels in rows above the plot's area; sets the area's top.
void layoutMarkerLabels(PlotLayout& layout, const TraceRecord& record, const PlotScene& scene, const TextWidth& width) {
    Frame& frame = layout.frame;
    std::vector<double> anchors;
    for (const PlotMarker& marker : scene.markers) {
        const std::int64_t index = otdr::indexOfPosition(record, marker.position);
        if (index < frame.firstIndex || index > frame.lastIndex) continue;
        anchors.push_back(frame.x(index));
        layout.markerLabels.push_back(labelAt(marker.label, kMarkerFont, 0.0, 0.0, width));
        layout.markerLabels.back().emphasised = marker.failed;
    }
    const std::size_t rows = placeInRows(layout.markerLabels, anchors, kTitleBand, kMarkerRow, frame.left,
                                         layout.width - kRight, kMarkerGap);
    frame.top = kTitleBand + static_cast<double>(rows) * kMarkerRow + 6.0;
    for (std::size_t k = 0; k < anchors.size(); ++k) {
        Label& label = layout.markerLabels[k];
        label.leader =
            std::array{label.box.x + label.box.width / 2.0, label.box.y + label.box.height, anchors[k], frame.top};
    }
}

// The notes in rows at the top of the plot's area, or listed under the plot.
void layoutNotes(PlotLayout& layout, const TraceRecord& record, const PlotScene& scene, const TextWidth& width) {
    const Frame& frame = layout.frame;
    std::vector<double> anchors;
    std::vector<double> anchorLevels;
    for (const PlotNote& note : scene.notes) {
        const std::int64_t index =
            std::clamp<std::int64_t>(otdr::indexOfPosition(record, note.position), frame.firstIndex, frame.lastIndex);
        anchors.push_back(frame.x(index));
        anchorLevels.push_back(frame.y(frame.levelDb(index)));
        layout.notes.push_back(labelAt(note.text, kNoteFont, 0.0, 0.0, width));
    }
    // Over the trace, where the notes take few rows and stand near their positions.
    std::vector<Label> over = layout.notes;
    const std::size_t overRows =
        placeInRows(over, anchors, frame.top + 4.0, kNoteRow, frame.left + 2.0, frame.right - 2.0, kNoteGap);
    bool near = true;
    for (std::size_t k = 0; k < anchors.size(); ++k)
        near = near && std::abs(over[k].box.x + over[k].box.width / 2.0 - anchors[k]) <= kFarthestNote;
    if (overRows <= kMostNoteRows && near) {
        layout.notes = std::move(over);
        for (std::size_t k = 0; k < anchors.size(); ++k) {
            Label& note = layout.notes[k];
            const double bottom = note.box.y + note.box.height;
            if (anchorLevels[k] > bottom)
                note.leader = std::array{note.box.x + note.box.width / 2.0, bottom, anchors[k], anchorLevels[k]};
        }
        return;
    }
    // Listed under the plot in columns, read down each column.
    layout.notesListed = true;
    double widest = 0.0;
    for (Label& note : layout.notes) {
        note = labelAt(note.text, kListFont, 0.0, 0.0, width);
        widest = std::max(widest, note.box.width);
    }
    const double column = widest + kListGap;
    const auto columns = std::max<std::size_t>(1, static_cast<std::size_t>((layout.width - 16.0) / column));
    const std::size_t rows = (layout.notes.size() + columns - 1) / columns;
    const double top = layout.height;
    for (std::size_t k = 0; k < layout.notes.size(); ++k) {
        layout.notes[k].box.x = 8.0 + static_cast<double>(k / rows) * column;
        layout.notes[k].box.y = top + static_cast<double>(k % rows) * kListRow;
    }
    layout.height = top + static_cast<double>(rows) * kListRow + 8.0;
}

// The legend, right-aligned in the title's row: a swatch and a name each.
std::vector<Label> legendFor(const PlotOverlays& overlays, const TextWidth& width) {
    if (overlays.traceLabel.empty()) return {};
    std::vector<std::string> names{overlays.traceLabel};
    for (const PlotOverlay& overlay : overlays.overlays) names.push_back(overlay.label);
    std::vector<Label> legend;
    double right = kBaseWidth - kRight;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        Label label{*name, kLegendFont, {}, std::nullopt};
        label.box.width = kSwatchWidth + width(*name, kLegendFont);
        label.box.height = boxHeight(kLegendFont);
        label.box.x = right - label.box.width;
        label.box.y = 8.0;
        right = label.box.x - kLegendGap;
        legend.insert(legend.begin(), label);
    }
    return legend;
}

Label titleFor(const PlotScene& scene, const TextWidth& width, const std::vector<Label>& legend) {
    const double room = (legend.empty() ? kBaseWidth - kRight : legend.front().box.x - kLegendGap) - kLeft;
    const double natural = width(scene.title, kTitleFont);
    const double size = natural > room ? kTitleFont * room / natural : kTitleFont;
    return labelAt(scene.title, size, kLeft, 8.0, width);
}

}  // namespace

bool overlaps(const Box& a, const Box& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

double Frame::x(std::int64_t index) const {
    const double span = std::max<double>(1.0, static_cast<double>(lastIndex - firstIndex));
    return left + (static_cast<double>(index - firstIndex) / span) * (right - left);
}

double Frame::y(double level) const { return top + (maxDb - level) / (maxDb - minDb) * (bottom - top); }

double Frame::levelDb(std::int64_t index) const { return record->levels[index] / 1000.0; }

double Frame::xAtPosition(double position) const {
    const double first = otdr::positionOfIndex(*record, firstIndex);
    const double perSample = x(firstIndex + 1) - x(firstIndex);
    return x(firstIndex) + (position - first) / record->sampleSpacing * perSample;
}

bool Frame::shows(double position) const {
    return position >= otdr::positionOfIndex(*record, firstIndex) &&
           position <= otdr::positionOfIndex(*record, lastIndex);
}

std::vector<const Label*> PlotLayout::labels() const {
    std::vector<const Label*> all{&title};
    for (const auto* group : {&axisLabels, &markerLabels, &notes, &legend})
        for (const Label& label : *group) all.push_back(&label);
    return all;
}

PlotLayout layoutPlot(const TraceRecord& record, const PlotScene& scene, const TextWidth& width, double height,
                      const PlotOverlays& overlays) {
    PlotLayout layout;
    layout.width = kBaseWidth;
    layout.height = height;
    layout.frame = frameFor(record, scene, height, overlays);
    layout.legend = legendFor(overlays, width);
    layout.title = titleFor(scene, width, layout.legend);
    layoutMarkerLabels(layout, record, scene, width);
    layoutNotes(layout, record, scene, width);
    layoutAxes(layout, record, width);
    return layout;
}

}  // namespace otdr
