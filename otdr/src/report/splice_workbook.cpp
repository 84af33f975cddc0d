// The splice report as an .xlsx workbook, written with libxlsxwriter.
#include <fmt/format.h>
#include <xlsxwriter.h>

#include <memory>

#include "otdr/report/splice_report.h"
#include "otdr/trace/trace_file.h"

namespace otdr {
namespace {

// Fills of the verdicts, as spreadsheets show good, bad and neutral.
constexpr lxw_color_t kPassFill = 0xC6EFCE, kFailFill = 0xFFC7CE, kNotJudgedFill = 0xFFEB9C, kEmptyFill = 0xE7E6E6;

struct Formats {
    lxw_format* title = nullptr;
    lxw_format* heading = nullptr;
    lxw_format* plain = nullptr;
    lxw_format* number = nullptr;
    lxw_format* pass = nullptr;
    lxw_format* fail = nullptr;
    lxw_format* notJudged = nullptr;
    lxw_format* empty = nullptr;
};

lxw_format* filled(lxw_workbook* book, lxw_color_t colour, bool numeric) {
    lxw_format* format = workbook_add_format(book);
    format_set_bg_color(format, colour);
    format_set_pattern(format, LXW_PATTERN_SOLID);
    if (numeric) format_set_num_format(format, "0.000");
    return format;
}

Formats formatsOf(lxw_workbook* book) {
    Formats f;
    f.title = workbook_add_format(book);
    format_set_bold(f.title);
    format_set_font_size(f.title, 13);
    f.heading = workbook_add_format(book);
    format_set_bold(f.heading);
    format_set_bottom(f.heading, LXW_BORDER_THIN);
    format_set_text_wrap(f.heading);
    f.plain = workbook_add_format(book);
    f.number = workbook_add_format(book);
    format_set_num_format(f.number, "0.000");
    f.pass = filled(book, kPassFill, true);
    f.fail = filled(book, kFailFill, true);
    f.notJudged = filled(book, kNotJudgedFill, true);
    f.empty = filled(book, kEmptyFill, false);
    return f;
}

std::string kmText(std::int32_t position) { return fmt::format("{:.3f} km", position / 100000.0); }

std::string directionText(const std::optional<double>& db) {
    return db ? fmt::format("{:.3f} dB", *db) : std::string("not seen");
}

// The rows of a grid sheet start here: the title, a blank row, the header.
constexpr lxw_row_t kHeaderRow = 2;
constexpr lxw_col_t kFirstClosure = 2;

void gridHeader(lxw_worksheet* sheet, const SpliceGrid& grid, const Formats& f, const std::string& title) {
    worksheet_write_string(sheet, 0, 0, title.c_str(), f.title);
    worksheet_write_string(sheet, kHeaderRow, 0, "Fibre", f.heading);
    worksheet_write_string(sheet, kHeaderRow, 1, "Files", f.heading);
    for (std::size_t c = 0; c < grid.closures.size(); ++c) {
        const std::string name = fmt::format("Closure {} ({})", c + 1, kmText(grid.closures[c].position));
        worksheet_write_string(sheet, kHeaderRow, static_cast<lxw_col_t>(kFirstClosure + c), name.c_str(), f.heading);
    }
    worksheet_set_column(sheet, 0, 0, 14, nullptr);
    worksheet_set_column(sheet, 1, 1, 28, nullptr);
    if (!grid.closures.empty())
        worksheet_set_column(sheet, kFirstClosure, static_cast<lxw_col_t>(kFirstClosure + grid.closures.size() - 1), 14,
                             nullptr);
    worksheet_freeze_panes(sheet, kHeaderRow + 1, kFirstClosure);
    if (!grid.note.empty()) worksheet_write_string(sheet, 1, 0, grid.note.c_str(), f.plain);
}

lxw_format* verdictFormat(const SpliceCell& cell, const Formats& f) {
    if (!cell.verdict) return f.number;
    switch (cell.verdict->outcome) {
        case Outcome::pass: return f.pass;
        case Outcome::fail: return f.fail;
        case Outcome::notJudged: return f.notJudged;
    }
    return f.number;
}

void averageSheet(lxw_workbook* book, const SpliceGrid& grid, const Formats& f, const std::string& title) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Average");
    gridHeader(sheet, grid, f, title + ": splice loss, average of both directions (dB)");
    for (std::size_t r = 0; r < grid.rows.size(); ++r) {
        const SpliceRow& row = grid.rows[r];
        const auto at = static_cast<lxw_row_t>(kHeaderRow + 1 + r);
        worksheet_write_string(sheet, at, 0, row.fibre.c_str(), f.plain);
        worksheet_write_string(sheet, at, 1, row.files.c_str(), f.plain);
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const SpliceCell& cell = row.cells[c];
            const auto col = static_cast<lxw_col_t>(kFirstClosure + c);
            if (cell.lossDb)
                worksheet_write_number(sheet, at, col, *cell.lossDb, verdictFormat(cell, f));
            else
                worksheet_write_string(sheet, at, col, cell.empty.c_str(), f.empty);
            std::string comment =
                fmt::format("A->B {}, B->A {}", directionText(cell.lossAbDb), directionText(cell.lossBaDb));
            if (cell.position) comment += fmt::format("; at {}", kmText(*cell.position));
            if (cell.verdict) comment += fmt::format("; {}", outcomeName(cell.verdict->outcome));
            worksheet_write_comment(sheet, at, col, comment.c_str());
        }
    }
}

void directionSheet(lxw_workbook* book, const SpliceGrid& grid, const Formats& f, const std::string& title, bool ab) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, ab ? "A to B" : "B to A");
    gridHeader(sheet, grid, f,
               title + (ab ? ": splice loss measured from end A (dB)" : ": splice loss measured from end B (dB)"));
    for (std::size_t r = 0; r < grid.rows.size(); ++r) {
        const SpliceRow& row = grid.rows[r];
        const auto at = static_cast<lxw_row_t>(kHeaderRow + 1 + r);
        worksheet_write_string(sheet, at, 0, row.fibre.c_str(), f.plain);
        worksheet_write_string(sheet, at, 1, row.files.c_str(), f.plain);
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const std::optional<double>& db = ab ? row.cells[c].lossAbDb : row.cells[c].lossBaDb;
            if (db) worksheet_write_number(sheet, at, static_cast<lxw_col_t>(kFirstClosure + c), *db, f.number);
        }
    }
}

void summarySheet(lxw_workbook* book, const SpliceGrid& grid, const Formats& f, const std::string& title) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Summary");
    worksheet_write_string(sheet, 0, 0, (title + ": closures").c_str(), f.title);
    const std::string limit = grid.limit
                                  ? fmt::format("splice limit: {} dB ({})", grid.limit->value, grid.limit->origin)
                                  : std::string("no splice limit: nothing judged");
    worksheet_write_string(sheet, 1, 0, (grid.note.empty() ? limit : grid.note + "; " + limit).c_str(), f.plain);
    const char* headings[] = {"Closure",     "Position (km)",  "Averaged",      "Mean (dB)", "Worst (dB)",
                              "Worst fibre", "Over the limit", "One direction", "Not seen"};
    for (lxw_col_t c = 0; c < 9; ++c) worksheet_write_string(sheet, kHeaderRow, c, headings[c], f.heading);
    worksheet_set_column(sheet, 0, 8, 13, nullptr);
    for (std::size_t k = 0; k < grid.closures.size(); ++k) {
        const ClosureSummary& s = grid.summary[k];
        const auto at = static_cast<lxw_row_t>(kHeaderRow + 1 + k);
        worksheet_write_number(sheet, at, 0, static_cast<double>(k + 1), f.plain);
        worksheet_write_number(sheet, at, 1, grid.closures[k].position / 100000.0, f.number);
        worksheet_write_number(sheet, at, 2, static_cast<double>(s.averaged), f.plain);
        if (s.meanDb) worksheet_write_number(sheet, at, 3, *s.meanDb, f.number);
        if (s.worstDb) worksheet_write_number(sheet, at, 4, *s.worstDb, f.number);
        if (s.worstFibre) worksheet_write_string(sheet, at, 5, grid.rows[*s.worstFibre].fibre.c_str(), f.plain);
        worksheet_write_number(sheet, at, 6, static_cast<double>(s.overLimit), s.overLimit ? f.fail : f.plain);
        worksheet_write_number(sheet, at, 7, static_cast<double>(s.oneDirection), f.plain);
        worksheet_write_number(sheet, at, 8, static_cast<double>(s.notSeen), f.plain);
    }
}

}  // namespace

void writeSpliceWorkbook(const SpliceGrid& grid, const std::string& path, const std::string& title) {
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) throw FileError("cannot write " + path);
    const Formats f = formatsOf(book);
    averageSheet(book, grid, f, title);
    directionSheet(book, grid, f, title, true);
    directionSheet(book, grid, f, title, false);
    summarySheet(book, grid, f, title);
    const lxw_error status = workbook_close(book);
    if (status != LXW_NO_ERROR) throw FileError(fmt::format("cannot write {}: {}", path, lxw_strerror(status)));
}

}  // namespace otdr
