// A PDF of A4 pages filled from the top: text and tables laid out by
// Pango, a table running on over as many pages as it needs.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <functional>
#include <string>
#include <vector>

namespace otdr::pdf {

// How a cell or a line reads: its colour and weight, and for a verdict
// its fill.
enum class Tone { plain, muted, heading, pass, fail, notJudged };

struct Cell {
    std::string text;
    Tone tone = Tone::plain;
};

struct Column {
    std::string title;
    double width = 0.0;    // a share of the table's width; shares are scaled to fill it
    bool numeric = false;  // right-aligned
};

struct Table {
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;
};

class Canvas {
public:
    // Opens `path` for writing; throws FileError when cairo cannot.
    Canvas(const std::string& path, const std::string& title);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The page's width of text, and where it starts.
    double contentWidth() const;
    double left() const;

    // A new page, its footer `footer` on the left and the page's number on
    // the right.
    void startPage(const std::string& footer);
    // Space left on the page, points.
    double remaining() const;

    // A paragraph: `size` in points, bold or not, wrapped to the width.
    void paragraph(const std::string& text, double size, bool bold, Tone tone = Tone::plain);
    void gap(double points);
    // Label and value pairs in `columns` columns.
    void fields(const std::vector<std::pair<std::string, std::string>>& pairs, int columns);
    // A table under its `heading`; a row that does not fit starts a new
    // page, which repeats the header row and `continued` above it. The
    // heading stays with the table's first row.
    void table(const Table& table, const std::string& heading, const std::string& continued);
    // A box of `height` points across the width, drawn by `draw` (a plot):
    // on a new page where it does not fit.
    void box(double height, const std::function<void(cairo_t*, double x, double y, double width)>& draw);

    // Writes the file out; throws FileError when cairo failed.
    void finish();

private:
    double textHeight(const std::string& text, double size, bool bold, double width) const;
    double drawText(const std::string& text, double size, bool bold, double x, double width, Tone tone,
                    bool alignRight = false);
    void ensure(double height);
    double rowHeight(const Table& table, const std::vector<Cell>& row, const std::vector<double>& widths) const;
    void drawRow(const Table& table, const std::vector<Cell>& row, const std::vector<double>& widths, bool header);
    void endPage();

    std::string path_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::string footer_;
    int page_ = 0;
    bool open_ = false;
    double y_ = 0.0;
};

}  // namespace otdr::pdf
