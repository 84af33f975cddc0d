// Drawing a trace with cairo: to SVG or PNG, or onto a report's page.
#include "otdr/report/trace_plot.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "otdr/trace/positions.h"
#include "otdr/trace/trace_file.h"
#include "report/scene_drawing.h"

namespace otdr {
namespace {

// The margins around the plotting area, and the sizes of its texts, as
// fractions of a 960 by 540 box: a smaller box scales them all.
constexpr double kLeft = 70.0, kRight = 20.0, kTop = 40.0, kBottom = 50.0;
constexpr double kReferenceWidth = 960.0;

// The box and the trace's range on it.
struct Frame {
    PlotBox box;
    double scale = 1.0;  // the box's width over the reference's
    std::int64_t firstIndex = 0, lastIndex = 0;
    double minDb = 0.0, maxDb = 1.0;
    const TraceRecord* record = nullptr;

    double left() const { return box.x + kLeft * scale; }
    double right() const { return box.x + box.width - kRight * scale; }
    double top() const { return box.y + kTop * scale; }
    double bottom() const { return box.y + box.height - kBottom * scale; }
    double x(std::int64_t index) const {
        const double span = std::max<double>(1.0, static_cast<double>(lastIndex - firstIndex));
        return left() + (static_cast<double>(index - firstIndex) / span) * (right() - left());
    }
    double y(double levelDb) const { return top() + (maxDb - levelDb) / (maxDb - minDb) * (bottom() - top()); }
    double levelDb(std::int64_t index) const { return record->levels[index] / 1000.0; }
};

Frame frameFor(const TraceRecord& record, const PlotScene& scene, const PlotBox& box) {
    Frame frame;
    frame.box = box;
    frame.scale = box.width / kReferenceWidth;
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
    const double margin = std::max(0.5, (high - low) * 0.08);
    frame.minDb = low - margin;
    frame.maxDb = high + margin;
    return frame;
}

// A step of 1, 2 or 5 times a power of ten giving about `count` ticks.
double tickStep(double span, double count) {
    const double raw = span / count;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0})
        if (decade * factor >= raw) return decade * factor;
    return decade * 10.0;
}

void drawAxes(cairo_t* cr, const Frame& frame, const TraceRecord& record) {
    const double s = frame.scale;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, frame.box.x, frame.box.y, frame.box.width, frame.box.height);
    cairo_fill(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11.0 * s);
    cairo_set_line_width(cr, 0.5 * s);

    const double firstM = otdr::positionToMetres(otdr::positionOfIndex(record, frame.firstIndex));
    const double lastM = otdr::positionToMetres(otdr::positionOfIndex(record, frame.lastIndex));
    const bool inKm = lastM - firstM >= 2000.0;
    const double scale = inKm ? 1000.0 : 1.0;
    const double step = tickStep((lastM - firstM) / scale, 8.0);
    const double spacingM = record.sampleSpacing / 100.0;
    for (double tick = std::ceil(firstM / scale / step) * step; tick <= lastM / scale; tick += step) {
        const auto index = frame.firstIndex + std::llround((tick * scale - firstM) / spacingM);
        const double x = frame.x(index);
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, x, frame.top());
        cairo_line_to(cr, x, frame.bottom());
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_move_to(cr, x - 12.0 * s, frame.bottom() + 16.0 * s);
        cairo_show_text(cr, fmt::format("{:g}", tick).c_str());
    }
    const double dbStep = tickStep(frame.maxDb - frame.minDb, 6.0);
    for (double tick = std::ceil(frame.minDb / dbStep) * dbStep; tick <= frame.maxDb; tick += dbStep) {
        const double y = frame.y(tick);
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, frame.left(), y);
        cairo_line_to(cr, frame.right(), y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_move_to(cr, frame.box.x + 8.0 * s, y + 4.0 * s);
        // A tick reached by adding steps may be -0 or 1e-15 off a round value.
        const double shown = std::abs(tick) < dbStep * 1e-6 ? 0.0 : tick;
        cairo_show_text(cr, fmt::format("{:g}", shown).c_str());
    }
    cairo_move_to(cr, frame.box.x + frame.box.width / 2.0 - 40.0 * s, frame.box.y + frame.box.height - 12.0 * s);
    cairo_show_text(cr, inKm ? "distance [km]" : "distance [m]");
    cairo_move_to(cr, frame.box.x + 8.0 * s, frame.top() - 10.0 * s);
    cairo_show_text(cr, "level [dB]");
}

// At most two points per pixel column: the lowest and highest sample.
void drawTrace(cairo_t* cr, const Frame& frame) {
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.75);
    cairo_set_line_width(cr, 1.0 * frame.scale);
    // Columns of the reference box: a page's plot keeps the file's detail.
    const double columns = (kReferenceWidth - kLeft - kRight) * std::max(1.0, frame.scale);
    const auto count = frame.lastIndex - frame.firstIndex + 1;
    const auto perColumn =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(static_cast<double>(count) / columns)));
    bool first = true;
    for (std::int64_t i = frame.firstIndex; i <= frame.lastIndex; i += perColumn) {
        const std::int64_t end = std::min(frame.lastIndex, i + perColumn - 1);
        double low = frame.levelDb(i), high = low;
        for (std::int64_t k = i; k <= end; ++k) {
            low = std::min(low, frame.levelDb(k));
            high = std::max(high, frame.levelDb(k));
        }
        const double x = frame.x(i);
        if (first) cairo_move_to(cr, x, frame.y(low));
        cairo_line_to(cr, x, frame.y(low));
        if (high != low) cairo_line_to(cr, x, frame.y(high));
        first = false;
    }
    cairo_stroke(cr);
}

void drawLines(cairo_t* cr, const Frame& frame, const PlotScene& scene) {
    cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
    cairo_set_line_width(cr, 1.6 * frame.scale);
    for (const PlotLine& line : scene.lines) {
        if (!std::isfinite(line.slope) || !std::isfinite(line.refLevel)) continue;
        const std::int64_t from = std::clamp(line.fromIndex, frame.firstIndex, frame.lastIndex);
        const std::int64_t to = std::clamp(line.toIndex, frame.firstIndex, frame.lastIndex);
        const auto level = [&](std::int64_t i) {
            return otdr::lineLevelAt(line.kind, line.slope, line.refLevel, line.nearIndex, i) / 1000.0;
        };
        cairo_move_to(cr, frame.x(from), frame.y(level(from)));
        cairo_line_to(cr, frame.x(to), frame.y(level(to)));
        cairo_stroke(cr);
    }
}

// A marker of a failing event is red and bold, its label above the others.
void drawMarkers(cairo_t* cr, const Frame& frame, const TraceRecord& record, const PlotScene& scene) {
    const double s = frame.scale;
    const double dashes[] = {4.0 * s, 3.0 * s};
    for (const PlotMarker& marker : scene.markers) {
        const std::int64_t index = otdr::indexOfPosition(record, marker.position);
        if (index < frame.firstIndex || index > frame.lastIndex) continue;
        const double x = frame.x(index);
        if (marker.failed)
            cairo_set_source_rgb(cr, 0.8, 0.05, 0.05);
        else
            cairo_set_source_rgb(cr, 0.1, 0.55, 0.2);
        cairo_set_line_width(cr, (marker.failed ? 1.6 : 0.8) * s);
        cairo_set_dash(cr, dashes, 2, 0.0);
        cairo_move_to(cr, x, frame.top());
        cairo_line_to(cr, x, frame.bottom());
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0.0);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                               marker.failed ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, (marker.failed ? 12.0 : 10.0) * s);
        cairo_move_to(cr, x + 2.0 * s, frame.top() + (marker.failed ? 12.0 : 10.0) * s);
        cairo_show_text(cr, marker.label.c_str());
    }
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
}

void drawNotes(cairo_t* cr, const Frame& frame, const TraceRecord& record, const PlotScene& scene) {
    const double s = frame.scale;
    cairo_set_font_size(cr, 11.0 * s);
    double stagger = 0.0;
    for (const PlotNote& note : scene.notes) {
        const std::int64_t index =
            std::clamp<std::int64_t>(otdr::indexOfPosition(record, note.position), frame.firstIndex, frame.lastIndex);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, note.text.c_str(), &extents);
        const double x = std::min(frame.x(index) + 4.0 * s, frame.right() - extents.width - 4.0 * s);
        const double y = std::clamp(frame.y(frame.levelDb(index)) - 18.0 * s - stagger, frame.top() + 24.0 * s,
                                    frame.bottom() - 4.0 * s);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_rectangle(cr, x - 2.0 * s, y - extents.height - 2.0 * s, extents.width + 4.0 * s,
                        extents.height + 5.0 * s);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, note.text.c_str());
        stagger = stagger > 0.0 ? 0.0 : 16.0 * s;
    }
}

void drawTitle(cairo_t* cr, const Frame& frame, const PlotScene& scene) {
    if (scene.title.empty()) return;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 14.0 * frame.scale);
    cairo_move_to(cr, frame.left(), frame.box.y + 22.0 * frame.scale);
    cairo_show_text(cr, scene.title.c_str());
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

}  // namespace

void drawScene(cairo_t* cr, const TraceRecord& record, const PlotScene& scene, const PlotBox& box) {
    cairo_save(cr);
    const Frame frame = frameFor(record, scene, box);
    drawAxes(cr, frame, record);
    cairo_rectangle(cr, frame.box.x, frame.box.y, frame.box.width, frame.box.height);
    cairo_clip(cr);
    drawTrace(cr, frame);
    drawLines(cr, frame, scene);
    drawMarkers(cr, frame, record, scene);
    drawNotes(cr, frame, record, scene);
    drawTitle(cr, frame, scene);
    cairo_restore(cr);
}

void drawPlot(const TraceRecord& record, const PlotScene& scene, const std::string& path) {
    const std::optional<PlotFormat> format = plotFormatOf(path);
    if (!format) throw std::invalid_argument(fmt::format("plot file '{}' must end in .svg or .png", path));
    const bool svg = *format == PlotFormat::svg;
    const PlotBox box;
    Surface surface(
        svg ? cairo_svg_surface_create(path.c_str(), box.width, box.height)
            : cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(box.width), static_cast<int>(box.height)),
        &cairo_surface_destroy);
    {
        Context cr(cairo_create(surface.get()), &cairo_destroy);
        drawScene(cr.get(), record, scene, box);
    }
    if (!svg && cairo_surface_write_to_png(surface.get(), path.c_str()) != CAIRO_STATUS_SUCCESS)
        throw otdr::FileError(fmt::format("cannot write the plot {}", path));
    cairo_surface_finish(surface.get());
    const cairo_status_t status = cairo_surface_status(surface.get());
    surface.reset();
    if (status != CAIRO_STATUS_SUCCESS) throw otdr::FileError(fmt::format("cannot write the plot {}", path));
}

}  // namespace otdr
