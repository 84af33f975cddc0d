// Drawing a trace with cairo, as its layout places it: to SVG or PNG, or
// onto a report's page.
#include "otdr/report/trace_plot.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "otdr/report/plot_layout.h"
#include "otdr/trace/positions.h"
#include "otdr/trace/trace_file.h"
#include "report/scene_drawing.h"

namespace otdr {
namespace {

void setColour(cairo_t* cr, double red, double green, double blue) { cairo_set_source_rgb(cr, red, green, blue); }

void drawText(cairo_t* cr, const Label& label) {
    cairo_set_font_size(cr, label.fontSize);
    cairo_move_to(cr, label.box.x, label.box.y + label.fontSize);
    cairo_show_text(cr, label.text.c_str());
}

void drawLeader(cairo_t* cr, const Label& label) {
    if (!label.leader) return;
    const auto& [x1, y1, x2, y2] = *label.leader;
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
}

void drawAxes(cairo_t* cr, const PlotLayout& layout) {
    const Frame& frame = layout.frame;
    setColour(cr, 1, 1, 1);
    cairo_rectangle(cr, 0.0, 0.0, layout.width, layout.height);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.5);
    setColour(cr, 0.88, 0.88, 0.88);
    for (const double x : layout.gridX) {
        cairo_move_to(cr, x, frame.top);
        cairo_line_to(cr, x, frame.bottom);
    }
    for (const double y : layout.gridY) {
        cairo_move_to(cr, frame.left, y);
        cairo_line_to(cr, frame.right, y);
    }
    cairo_stroke(cr);
    setColour(cr, 0.2, 0.2, 0.2);
    for (const Label& label : layout.axisLabels) drawText(cr, label);
}

// At most two points per pixel column: the lowest and highest sample.
void drawTrace(cairo_t* cr, const Frame& frame) {
    setColour(cr, 0.1, 0.3, 0.75);
    cairo_set_line_width(cr, 1.0);
    const double columns = frame.right - frame.left;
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
    setColour(cr, 0.85, 0.1, 0.1);
    cairo_set_line_width(cr, 1.6);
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

// Each marker's dashed line over the plot, its label above with a leader
// to it; a failing event's red, bold and heavier.
void drawMarkers(cairo_t* cr, const PlotLayout& layout) {
    const double dashes[] = {4.0, 3.0};
    for (const Label& label : layout.markerLabels) {
        if (label.emphasised)
            setColour(cr, 0.8, 0.05, 0.05);
        else
            setColour(cr, 0.1, 0.55, 0.2);
        cairo_set_line_width(cr, label.emphasised ? 1.8 : 0.8);
        const double x = (*label.leader)[2];
        cairo_set_dash(cr, dashes, 2, 0.0);
        cairo_move_to(cr, x, layout.frame.top);
        cairo_line_to(cr, x, layout.frame.bottom);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0.0);
        cairo_set_line_width(cr, 0.8);
        drawLeader(cr, label);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                               label.emphasised ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        drawText(cr, label);
    }
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
}

void drawNotes(cairo_t* cr, const PlotLayout& layout) {
    for (const Label& note : layout.notes) {
        setColour(cr, 0.45, 0.45, 0.45);
        cairo_set_line_width(cr, 0.6);
        drawLeader(cr, note);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_rectangle(cr, note.box.x, note.box.y, note.box.width, note.box.height);
        cairo_fill(cr);
        setColour(cr, 0.05, 0.05, 0.05);
        drawText(cr, note);
    }
}

// The record's trace and then each overlay in the legend's colours.
constexpr double kTraceColours[][3] = {{0.1, 0.3, 0.75}, {0.95, 0.5, 0.05}, {0.55, 0.2, 0.7}, {0.1, 0.6, 0.6}};

const double* traceColour(std::size_t k) { return kTraceColours[std::min<std::size_t>(k, 3)]; }

// Each overlay at most two points per pixel column, as the trace.
void drawOverlays(cairo_t* cr, const Frame& frame, const PlotOverlays& overlays) {
    for (std::size_t o = 0; o < overlays.overlays.size(); ++o) {
        const PlotOverlay& overlay = overlays.overlays[o];
        const double* colour = traceColour(o + 1);
        setColour(cr, colour[0], colour[1], colour[2]);
        cairo_set_line_width(cr, 1.0);
        bool first = true, open = false;
        double column = 0.0, low = 0.0, high = 0.0;
        const auto flush = [&] {
            if (!open) return;
            if (first) cairo_move_to(cr, column, frame.y(low));
            cairo_line_to(cr, column, frame.y(low));
            if (high != low) cairo_line_to(cr, column, frame.y(high));
            first = false;
        };
        for (std::size_t k = 0; k < overlay.levels.size(); ++k) {
            const double position = overlay.firstPosition + static_cast<double>(k) * overlay.spacing;
            if (!frame.shows(position)) continue;
            const double x = std::floor(frame.xAtPosition(position));
            const double db = overlay.levels[k] / 1000.0;
            if (!open || x != column) {
                flush();
                open = true;
                column = x;
                low = high = db;
                continue;
            }
            low = std::min(low, db);
            high = std::max(high, db);
        }
        flush();
        cairo_stroke(cr);
    }
}

void drawLegend(cairo_t* cr, const PlotLayout& layout) {
    for (std::size_t k = 0; k < layout.legend.size(); ++k) {
        const Label& label = layout.legend[k];
        const double* colour = traceColour(k);
        setColour(cr, colour[0], colour[1], colour[2]);
        cairo_set_line_width(cr, 2.0);
        const double y = label.box.y + label.box.height / 2.0;
        cairo_move_to(cr, label.box.x + 2.0, y);
        cairo_line_to(cr, label.box.x + kSwatchWidth - 4.0, y);
        cairo_stroke(cr);
        Label text = label;
        text.box.x += kSwatchWidth;
        drawText(cr, text);
    }
}

void drawAll(cairo_t* cr, const PlotScene& scene, const PlotLayout& layout, const PlotOverlays& overlays = {}) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    drawAxes(cr, layout);
    drawTrace(cr, layout.frame);
    drawOverlays(cr, layout.frame, overlays);
    drawLines(cr, layout.frame, scene);
    drawMarkers(cr, layout);
    drawNotes(cr, layout);
    setColour(cr, 0, 0, 0);
    drawText(cr, layout.title);
    drawLegend(cr, layout);
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// The layout at `height`, its texts measured as drawn (a bold label is no
// wider than its box allows: cairo's bold face is a little wider, and the
// layout keeps a gap between labels).
PlotLayout measuredLayout(const TraceRecord& record, const PlotScene& scene, double height,
                          const PlotOverlays& overlays = {}) {
    const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1), &cairo_surface_destroy);
    const Context cr(cairo_create(surface.get()), &cairo_destroy);
    cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    return layoutPlot(
        record, scene,
        [&](const std::string& text, double fontSize) {
            cairo_set_font_size(cr.get(), fontSize);
            cairo_text_extents_t extents;
            cairo_text_extents(cr.get(), text.c_str(), &extents);
            return std::max(extents.x_advance, extents.x_bearing + extents.width);
        },
        height, overlays);
}

}  // namespace

PlotLayout layoutPlot(const TraceRecord& record, const PlotScene& scene) {
    return measuredLayout(record, scene, kPlotHeight);
}

// The layout is made at the reference width and drawn scaled to the box:
// the same texts and rows a file's plot has, at the box's height.
void drawScene(cairo_t* cr, const TraceRecord& record, const PlotScene& scene, const PlotBox& box) {
    const double scale = box.width / kPlotWidth;
    const PlotLayout layout = measuredLayout(record, scene, box.height / scale);
    cairo_save(cr);
    cairo_translate(cr, box.x, box.y);
    cairo_scale(cr, scale, scale);
    cairo_rectangle(cr, 0.0, 0.0, layout.width, layout.height);
    cairo_clip(cr);
    drawAll(cr, scene, layout);
    cairo_restore(cr);
}

void drawPlot(const TraceRecord& record, const PlotScene& scene, const std::string& path,
              const PlotOverlays& overlays) {
    const std::optional<PlotFormat> format = plotFormatOf(path);
    if (!format) throw std::invalid_argument(fmt::format("plot file '{}' must end in .svg or .png", path));
    const bool svg = *format == PlotFormat::svg;
    const PlotLayout layout = measuredLayout(record, scene, kPlotHeight, overlays);
    Surface surface(svg ? cairo_svg_surface_create(path.c_str(), layout.width, layout.height)
                        : cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(layout.width)),
                                                     static_cast<int>(std::ceil(layout.height))),
                    &cairo_surface_destroy);
    {
        Context cr(cairo_create(surface.get()), &cairo_destroy);
        drawAll(cr.get(), scene, layout, overlays);
    }
    if (!svg && cairo_surface_write_to_png(surface.get(), path.c_str()) != CAIRO_STATUS_SUCCESS)
        throw FileError(fmt::format("cannot write the plot {}", path));
    cairo_surface_finish(surface.get());
    const cairo_status_t status = cairo_surface_status(surface.get());
    surface.reset();
    if (status != CAIRO_STATUS_SUCCESS) throw FileError(fmt::format("cannot write the plot {}", path));
}

}  // namespace otdr
