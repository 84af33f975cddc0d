// The splice report's pages: the fibres against the closures, a table per
// few closures, then each closure's mean, worst and count over the limit.
#include <fmt/format.h>

#include <algorithm>

#include "report/pdf_pages.h"
#include "report/report_text.h"

namespace otdr::pdf {
namespace {

// Closures side by side on a page: each takes a column as wide as a loss
// and its verdict's fill need.
constexpr std::size_t kClosuresPerTable = 9;

Cell spliceCell(const SpliceCell& cell) {
    if (!cell.lossDb) {
        const std::string shown = cell.empty == "not seen"          ? "not seen"
                                  : cell.lossAbDb && !cell.lossBaDb ? fmt::format("A->B only {:.3f}", *cell.lossAbDb)
                                  : cell.lossBaDb && !cell.lossAbDb ? fmt::format("B->A only {:.3f}", *cell.lossBaDb)
                                                                    : cell.empty;
        return {shown, cell.verdict ? Tone::notJudged : Tone::muted};
    }
    const std::string value = fmt::format("{:.3f}", *cell.lossDb);
    if (!cell.verdict) return {value};
    return {cell.verdict->outcome == Outcome::fail ? value + " FAIL" : value, toneOf(cell.verdict->outcome)};
}

Table gridTable(const SpliceGrid& grid, std::size_t first, std::size_t last) {
    Table table{{{"Fibre", 1.6}}, {}};
    for (std::size_t c = first; c < last; ++c)
        table.columns.push_back(
            {fmt::format("{} ({:.3f} km)", c + 1, grid.closures[c].position / 100000.0), 1.0, true});
    for (const SpliceRow& row : grid.rows) {
        std::vector<Cell> cells{{row.fibre}};
        for (std::size_t c = first; c < last; ++c) cells.push_back(spliceCell(row.cells[c]));
        table.rows.push_back(std::move(cells));
    }
    return table;
}

Table summaryTable(const SpliceGrid& grid) {
    Table table{{{"Closure", 0.7, true},
                 {"km", 0.9, true},
                 {"Averaged", 0.8, true},
                 {"Mean dB", 0.8, true},
                 {"Worst dB", 0.8, true},
                 {"Worst fibre", 1.6},
                 {"Over limit", 0.8, true},
                 {"One direction", 0.9, true},
                 {"Not seen", 0.8, true}},
                {}};
    for (std::size_t c = 0; c < grid.closures.size(); ++c) {
        const ClosureSummary& s = grid.summary[c];
        table.rows.push_back({{std::to_string(c + 1)},
                              {kilometres(grid.closures[c].position)},
                              {std::to_string(s.averaged)},
                              {number(s.meanDb, 3)},
                              {number(s.worstDb, 3)},
                              {s.worstFibre ? grid.rows[*s.worstFibre].fibre : ""},
                              {std::to_string(s.overLimit), s.overLimit ? Tone::fail : Tone::plain},
                              {std::to_string(s.oneDirection)},
                              {std::to_string(s.notSeen)}});
    }
    return table;
}

}  // namespace

void splicePages(Canvas& canvas, const SpliceGrid& grid, const Limits& limits) {
    canvas.startPage(limitsFooter(limits));
    canvas.paragraph("Splice report", 18.0, true, Tone::heading);
    canvas.paragraph(fmt::format("{} fibres, {} closures; each cell the splice loss averaged from both ends, dB{}",
                                 grid.rows.size(), grid.closures.size(),
                                 grid.limit ? fmt::format(", judged by splice.loss_max {} dB ({})", grid.limit->value,
                                                          grid.limit->origin)
                                            : ", judged by no limit"),
                     9.0, false);
    if (!grid.note.empty()) {
        canvas.paragraph(grid.note, 11.0, true, Tone::notJudged);
        return;
    }
    canvas.table(summaryTable(grid), "Closures", "Closures (continued)");
    for (std::size_t first = 0; first < grid.closures.size(); first += kClosuresPerTable) {
        const std::size_t last = std::min(grid.closures.size(), first + kClosuresPerTable);
        const std::string heading = fmt::format("Closures {} to {}", first + 1, last);
        canvas.table(gridTable(grid, first, last), heading, heading + " (continued)");
    }
}

}  // namespace otdr::pdf
