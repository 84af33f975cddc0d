// A4 pages filled from the top, their text and tables laid out by Pango.
#include "report/pdf_canvas.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>

#include "otdr/trace/trace_file.h"

namespace otdr::pdf {
namespace {

// A4 in points, with margins of 15 mm and a footer below the text.
constexpr double kPageWidth = 595.276;
constexpr double kPageHeight = 841.890;
constexpr double kMargin = 42.5;
constexpr double kBottom = 56.0;
constexpr double kCellPad = 3.0;
constexpr double kTableText = 7.5;
constexpr double kHeadingText = 9.5;

struct Rgb {
    double r, g, b;
};

Rgb colourOf(Tone tone) {
    switch (tone) {
        case Tone::plain: return {0.0, 0.0, 0.0};
        case Tone::muted: return {0.38, 0.38, 0.38};
        case Tone::heading: return {0.08, 0.18, 0.42};
        case Tone::pass: return {0.0, 0.42, 0.12};
        case Tone::fail: return {0.72, 0.0, 0.0};
        case Tone::notJudged: return {0.50, 0.34, 0.0};
    }
    return {0.0, 0.0, 0.0};
}

// The fill behind a verdict that is not a pass, so that it stands out.
std::optional<Rgb> fillOf(Tone tone) {
    if (tone == Tone::fail) return Rgb{1.0, 0.86, 0.86};
    if (tone == Tone::notJudged) return Rgb{1.0, 0.95, 0.80};
    return std::nullopt;
}

using Layout = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;
using Font = std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>;

Layout layoutOf(cairo_t* cr, const std::string& text, double size, bool bold, double width) {
    Layout layout(pango_cairo_create_layout(cr), &g_object_unref);
    Font font(pango_font_description_from_string("Sans"), &pango_font_description_free);
    pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
    pango_font_description_set_weight(font.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
    return layout;
}

double heightOf(PangoLayout* layout) {
    int width = 0, height = 0;
    pango_layout_get_size(layout, &width, &height);
    return static_cast<double>(height) / PANGO_SCALE;
}

std::vector<double> columnWidths(const Table& table, double total) {
    const double shares = std::accumulate(table.columns.begin(), table.columns.end(), 0.0,
                                          [](double sum, const Column& c) { return sum + c.width; });
    std::vector<double> widths;
    for (const Column& c : table.columns) widths.push_back(total * c.width / std::max(shares, 1e-9));
    return widths;
}

}  // namespace

Canvas::Canvas(const std::string& path, const std::string& title)
    : path_(path), surface_(cairo_pdf_surface_create(path.c_str(), kPageWidth, kPageHeight)) {
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        throw FileError("cannot write " + path);
    }
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "otdrmeas");
    cr_ = cairo_create(surface_);
}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

double Canvas::contentWidth() const { return kPageWidth - 2.0 * kMargin; }
double Canvas::left() const { return kMargin; }
double Canvas::remaining() const { return kPageHeight - kBottom - y_; }

void Canvas::endPage() {
    if (!open_) return;
    const double footerY = kPageHeight - kBottom + 14.0;
    y_ = footerY;
    const double numberWidth = 80.0;
    drawText(footer_, 7.0, false, kMargin, contentWidth() - numberWidth, Tone::muted);
    y_ = footerY;
    drawText("page " + std::to_string(page_), 7.0, false, kMargin + contentWidth() - numberWidth, numberWidth,
             Tone::muted, true);
    cairo_show_page(cr_);
    open_ = false;
}

void Canvas::startPage(const std::string& footer) {
    endPage();
    footer_ = footer;
    ++page_;
    open_ = true;
    y_ = kMargin;
}

void Canvas::ensure(double height) {
    if (height <= remaining() || y_ <= kMargin) return;
    startPage(footer_);
}

double Canvas::textHeight(const std::string& text, double size, bool bold, double width) const {
    return heightOf(layoutOf(cr_, text, size, bold, width).get());
}

double Canvas::drawText(const std::string& text, double size, bool bold, double x, double width, Tone tone,
                        bool alignRight) {
    const Layout layout = layoutOf(cr_, text, size, bold, width);
    if (alignRight) pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT);
    const Rgb colour = colourOf(tone);
    cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b);
    cairo_move_to(cr_, x, y_);
    pango_cairo_show_layout(cr_, layout.get());
    return heightOf(layout.get());
}

void Canvas::paragraph(const std::string& text, double size, bool bold, Tone tone) {
    ensure(textHeight(text, size, bold, contentWidth()));
    y_ += drawText(text, size, bold, kMargin, contentWidth(), tone) + size * 0.3;
}

void Canvas::gap(double points) { y_ = std::min(y_ + points, kPageHeight - kBottom); }

void Canvas::fields(const std::vector<std::pair<std::string, std::string>>& pairs, int columns) {
    const double columnWidth = contentWidth() / columns;
    const double labelWidth = columnWidth * 0.36;
    for (std::size_t k = 0; k < pairs.size(); k += static_cast<std::size_t>(columns)) {
        double rowHeight = 0.0;
        for (std::size_t c = k; c < std::min(pairs.size(), k + static_cast<std::size_t>(columns)); ++c)
            rowHeight = std::max({rowHeight, textHeight(pairs[c].first, 8.0, false, labelWidth - kCellPad),
                                  textHeight(pairs[c].second, 8.0, false, columnWidth - labelWidth - kCellPad)});
        ensure(rowHeight);
        const double top = y_;
        for (std::size_t c = k; c < std::min(pairs.size(), k + static_cast<std::size_t>(columns)); ++c) {
            const double x = kMargin + static_cast<double>(c - k) * columnWidth;
            y_ = top;
            drawText(pairs[c].first, 8.0, false, x, labelWidth - kCellPad, Tone::muted);
            y_ = top;
            drawText(pairs[c].second, 8.0, false, x + labelWidth, columnWidth - labelWidth - kCellPad, Tone::plain);
        }
        y_ = top + rowHeight + 1.5;
    }
}

double Canvas::rowHeight(const Table& table, const std::vector<Cell>& row, const std::vector<double>& widths) const {
    double height = 0.0;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        const std::string& text = c < row.size() ? row[c].text : std::string();
        const bool bold = c < row.size() && row[c].tone == Tone::fail;
        height = std::max(height, textHeight(text, kTableText, bold, widths[c] - 2.0 * kCellPad));
    }
    return height + 2.0 * kCellPad;
}

void Canvas::drawRow(const Table& table, const std::vector<Cell>& row, const std::vector<double>& widths, bool header) {
    const double height = rowHeight(table, row, widths);
    const double top = y_;
    double x = kMargin;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        const Cell cell = c < row.size() ? row[c] : Cell{};
        const std::optional<Rgb> fill = header ? Rgb{0.90, 0.92, 0.95} : fillOf(cell.tone);
        if (fill) {
            cairo_set_source_rgb(cr_, fill->r, fill->g, fill->b);
            cairo_rectangle(cr_, x, top, widths[c], height);
            cairo_fill(cr_);
        }
        y_ = top + kCellPad;
        drawText(cell.text, kTableText, header || cell.tone == Tone::fail, x + kCellPad, widths[c] - 2.0 * kCellPad,
                 header ? Tone::heading : cell.tone, table.columns[c].numeric);
        x += widths[c];
    }
    cairo_set_source_rgb(cr_, 0.8, 0.8, 0.8);
    cairo_set_line_width(cr_, 0.4);
    cairo_move_to(cr_, kMargin, top + height);
    cairo_line_to(cr_, kMargin + contentWidth(), top + height);
    cairo_stroke(cr_);
    y_ = top + height;
}

void Canvas::table(const Table& table, const std::string& heading, const std::string& continued) {
    const std::vector<double> widths = columnWidths(table, contentWidth());
    std::vector<Cell> header;
    for (const Column& c : table.columns) header.push_back({c.title, Tone::heading});
    const double headingHeight = heading.empty() ? 0.0 : textHeight(heading, kHeadingText, true, contentWidth()) * 1.3;
    ensure(headingHeight + rowHeight(table, header, widths) +
           (table.rows.empty() ? 0.0 : rowHeight(table, table.rows[0], widths)));
    if (!heading.empty()) paragraph(heading, kHeadingText, true, Tone::heading);
    drawRow(table, header, widths, true);
    for (const auto& row : table.rows) {
        if (rowHeight(table, row, widths) > remaining()) {
            startPage(footer_);
            paragraph(continued, kHeadingText, true, Tone::heading);
            drawRow(table, header, widths, true);
        }
        drawRow(table, row, widths, false);
    }
    y_ += 6.0;
}

void Canvas::box(double height, const std::function<void(cairo_t*, double, double, double)>& draw) {
    ensure(height);
    draw(cr_, kMargin, y_, contentWidth());
    y_ += height + 6.0;
}

void Canvas::finish() {
    endPage();
    cairo_surface_finish(surface_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) throw FileError("cannot write " + path_);
}

}  // namespace otdr::pdf
