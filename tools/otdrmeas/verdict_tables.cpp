// Verdicts as data, for JSON and CSV.
#include "verdict_tables.h"

#include <stdexcept>

#include "otdr/trace/positions.h"

namespace otdrmeas {
namespace {

Cell optionalNumber(std::optional<double> value) { return number(value); }

const char* boundName(otdr::Bound bound) { return bound == otdr::Bound::atMost ? "max" : "min"; }

std::vector<Cell> verdictCells(const otdr::Verdict& v) {
    return {text(v.quantity),
            optionalNumber(v.value),
            text(v.unit),
            text(v.field),
            text(boundName(v.bound)),
            optionalNumber(v.limit),
            text(v.origin),
            text(otdr::outcomeName(v.outcome)),
            v.note.empty() ? Cell{} : text(v.note)};
}

const otdr::Verdict* verdictFor(const otdr::EventVerdicts& e, const std::string& quantity) {
    for (const otdr::Verdict& v : e.verdicts)
        if (v.quantity == quantity) return &v;
    return nullptr;
}

}  // namespace

Table verdictTable(const otdr::LinkVerdicts& verdicts) {
    Table table{"verdicts",
                "verdicts: each value against the limit it was judged by",
                {{"scope", "scope", ""},
                 {"number", "no", ""},
                 {"position", "position", "m", 2},
                 {"to", "to", "m", 2},
                 {"role", "role", ""},
                 {"quantity", "quantity", ""},
                 {"value", "value", "", 3},
                 {"unit", "unit", ""},
                 {"limit_field", "limit", ""},
                 {"bound", "bound", ""},
                 {"limit", "limit value", "", 3},
                 {"origin", "set by", ""},
                 {"verdict", "verdict", ""},
                 {"note", "note", ""}},
                {},
                false};
    const auto add = [&](std::vector<Cell> head, const otdr::Verdict& v) {
        for (Cell& cell : verdictCells(v)) head.push_back(std::move(cell));
        table.rows.push_back(std::move(head));
    };
    for (const otdr::EventVerdicts& e : verdicts.events)
        for (const otdr::Verdict& v : e.verdicts)
            add({text("event"), static_cast<std::int64_t>(e.event.number), metres(e.event.position), Cell{},
                 text(otdr::eventRoleName(e.event.role))},
                v);
    for (const otdr::SectionVerdict& s : verdicts.sections)
        add({text("section"), Cell{}, metres(s.section.from), metres(s.section.to), Cell{}}, s.verdict);
    for (const otdr::Verdict& v : verdicts.link) add({text("link"), Cell{}, Cell{}, Cell{}, Cell{}}, v);
    return table;
}

void addVerdictColumns(Table& table, const otdr::LinkVerdicts& verdicts) {
    table.columns.push_back({"role", "role", ""});
    table.columns.push_back({"loss_limit", "loss limit", "dB", 3});
    table.columns.push_back({"loss_verdict", "loss verdict", ""});
    table.columns.push_back({"reflectance_limit", "refl limit", "dB", 2});
    table.columns.push_back({"reflectance_verdict", "refl verdict", ""});
    table.columns.push_back({"verdict_note", "verdict note", ""});
    for (std::size_t k = 0; k < table.rows.size(); ++k) {
        std::vector<Cell>& row = table.rows[k];
        if (k >= verdicts.events.size()) {
            row.resize(table.columns.size());
            continue;
        }
        const otdr::EventVerdicts& e = verdicts.events[k];
        row.push_back(text(otdr::eventRoleName(e.event.role)));
        std::string notes;
        for (const char* quantity : {"loss", "reflectance"}) {
            const otdr::Verdict* v = verdictFor(e, quantity);
            row.push_back(v ? optionalNumber(v->limit) : Cell{});
            row.push_back(v ? text(otdr::outcomeName(v->outcome)) : Cell{});
            if (v && !v->note.empty()) notes += (notes.empty() ? "" : "; ") + std::string(quantity) + ": " + v->note;
        }
        row.push_back(notes.empty() ? Cell{} : text(notes));
    }
}

Table& tableNamed(Report& report, const std::string& name) {
    for (Table& table : report.tables)
        if (table.name == name) return table;
    throw std::logic_error("the report has no table " + name);
}

Table acceptanceTable(const otdr::LinkVerdicts& verdicts, const otdr::Limits& limits) {
    Table table{"acceptance",
                "acceptance",
                {{"limits", "limits", ""},
                 {"outcome", "outcome", ""},
                 {"passed", "verdicts passed", ""},
                 {"failed", "verdicts failed", ""},
                 {"not_judged", "verdicts not judged", ""}},
                {},
                true};
    std::string layers;
    for (const std::string& layer : limits.layers) layers += (layers.empty() ? "" : " + ") + layer;
    table.rows.push_back({text(layers.empty() ? limits.name : layers), text(otdr::outcomeName(verdicts.outcome)),
                          static_cast<std::int64_t>(verdicts.passed), static_cast<std::int64_t>(verdicts.failed),
                          static_cast<std::int64_t>(verdicts.notJudged)});
    return table;
}

Report fibreReport(const otdr::TraceAcceptance& a) {
    const otdr::FibreHeader& h = a.header;
    Table fibre{"fibre",
                "fibre",
                {{"name", "fibre", ""},
                 {"cable_id", "cable", ""},
                 {"fibre_id", "fibre id", ""},
                 {"location_a", "location A", ""},
                 {"location_b", "location B", ""},
                 {"date", "date", ""},
                 {"operator", "operator", ""},
                 {"instrument", "instrument", ""},
                 {"wavelength", "wavelength", "nm", 1},
                 {"pulse_width", "pulse width", "ns", 0},
                 {"range", "range", "km", 3},
                 {"averages", "averages", ""},
                 {"averaging_time", "averaging time", "s", 1},
                 {"events_from", "events", ""},
                 {"outcome", "outcome", ""},
                 {"passed", "verdicts passed", ""},
                 {"failed", "verdicts failed", ""},
                 {"not_judged", "verdicts not judged", ""}},
                {},
                true};
    fibre.rows.push_back(
        {text(otdr::fibreName(h, a.path)), text(h.cableId), text(h.fibreId), text(h.locationA), text(h.locationB),
         h.dateTime ? text(otdr::formatDateTime(*h.dateTime)) : Cell{}, text(h.operatorName), text(h.instrument),
         h.acquisition.wavelengthNm, std::int64_t{h.acquisition.pulseWidthNs}, optionalNumber(h.rangeKm),
         h.acquisition.averages, optionalNumber(h.averagingTimeS), text(a.analysed ? "analysis" : "file"),
         text(otdr::outcomeName(a.verdicts.outcome)), static_cast<std::int64_t>(a.verdicts.passed),
         static_cast<std::int64_t>(a.verdicts.failed), static_cast<std::int64_t>(a.verdicts.notJudged)});
    return Report{"report", a.path, {fibre, verdictTable(a.verdicts)}, {}};
}

Report cableSummaryReport(const otdr::CableReport& report) {
    const otdr::CableSummary& s = report.summary;
    const auto count = [](std::size_t n) { return static_cast<std::int64_t>(n); };
    Table summary{"summary",
                  "summary",
                  {{"fibres", "fibres", ""},
                   {"passed", "passed", ""},
                   {"failed", "failed", ""},
                   {"not_judged", "not judged", ""},
                   {"unreadable", "files not read", ""},
                   {"events", "events judged", ""},
                   {"verdicts_passed", "verdicts passed", ""},
                   {"verdicts_failed", "verdicts failed", ""},
                   {"verdicts_not_judged", "verdicts not judged", ""},
                   {"limits", "limits", ""}},
                  {},
                  true};
    summary.rows.push_back({count(s.fibres), count(s.passed), count(s.failed), count(s.notJudged), count(s.unreadable),
                            count(s.events), count(s.verdictsPassed), count(s.verdictsFailed),
                            count(s.verdictsNotJudged), text(report.limits.name)});
    Table fibres{"fibres",
                 "fibres",
                 {{"file", "file", ""},
                  {"fibre", "fibre", ""},
                  {"wavelength", "nm", "", 1},
                  {"outcome", "outcome", ""},
                  {"passed", "pass", ""},
                  {"failed", "fail", ""},
                  {"not_judged", "not judged", ""},
                  {"worst_event", "worst", ""},
                  {"worst_position", "at", "m", 2},
                  {"worst_quantity", "quantity", ""},
                  {"worst_value", "value", "", 3},
                  {"worst_limit", "limit", "", 3},
                  {"worst_verdict", "verdict", ""}},
                 {},
                 false};
    for (const otdr::FibreSummary& row : s.rows) {
        const auto& e = row.worstEvent;
        const auto& v = row.worstVerdict;
        fibres.rows.push_back({text(row.path), text(row.name), row.wavelengthNm, text(otdr::outcomeName(row.outcome)),
                               count(row.passed), count(row.failed), count(row.notJudged),
                               e ? Cell{static_cast<std::int64_t>(e->number)} : Cell{},
                               metres(e ? std::optional(e->position) : std::nullopt), v ? text(v->quantity) : Cell{},
                               v ? optionalNumber(v->value) : Cell{}, v ? optionalNumber(v->limit) : Cell{},
                               v ? text(otdr::outcomeName(v->outcome)) : Cell{}});
    }
    Table limits{"limits",
                 "limits",
                 {{"field", "field", ""}, {"value", "value", "", 3}, {"unit", "unit", ""}, {"origin", "set by", ""}},
                 {},
                 false};
    for (const otdr::LimitEntry& e : otdr::limitEntries(report.limits))
        limits.rows.push_back({text(e.field), e.value, text(e.unit), text(e.origin)});
    Report out{"report", "", {summary, fibres, limits}, {}};
    if (!report.unreadable.empty()) {
        Table errors{"errors", "files not read", {{"file", "file", ""}, {"error", "error", ""}}, {}, false};
        for (const otdr::UnreadFile& u : report.unreadable) errors.rows.push_back({text(u.path), text(u.error)});
        out.tables.push_back(errors);
    }
    return out;
}

std::vector<Table> spliceTables(const otdr::SpliceGrid& grid) {
    const auto count = [](std::size_t n) { return static_cast<std::int64_t>(n); };
    Table closures{"closures",
                   "closures: the splice points common to the fibres",
                   {{"number", "no", ""},
                    {"position", "position", "m", 2},
                    {"given", "given", ""},
                    {"fibres", "fibres there", ""},
                    {"averaged", "averaged", ""},
                    {"mean", "mean", "dB", 3},
                    {"worst", "worst", "dB", 3},
                    {"worst_fibre", "worst fibre", ""},
                    {"over_limit", "over the limit", ""},
                    {"one_direction", "one direction", ""},
                    {"not_seen", "not seen", ""}},
                   {},
                   false};
    for (std::size_t c = 0; c < grid.closures.size(); ++c) {
        const otdr::ClosureSummary& s = grid.summary[c];
        closures.rows.push_back({count(c + 1), metres(grid.closures[c].position),
                                 text(grid.closures[c].given ? "yes" : "no"), count(grid.closures[c].fibres),
                                 count(s.averaged), optionalNumber(s.meanDb), optionalNumber(s.worstDb),
                                 s.worstFibre ? text(grid.rows[*s.worstFibre].fibre) : Cell{}, count(s.overLimit),
                                 count(s.oneDirection), count(s.notSeen)});
    }
    Table splices{"splices",
                  "splices: each fibre at each closure",
                  {{"fibre", "fibre", ""},
                   {"files", "files", ""},
                   {"closure", "closure", ""},
                   {"position", "position", "m", 2},
                   {"loss_ab", "A->B", "dB", 3},
                   {"loss_ba", "B->A", "dB", 3},
                   {"loss", "average", "dB", 3},
                   {"limit", "limit", "dB", 3},
                   {"verdict", "verdict", ""},
                   {"why_empty", "why empty", ""}},
                  {},
                  false};
    for (const otdr::SpliceRow& row : grid.rows)
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const otdr::SpliceCell& cell = row.cells[c];
            splices.rows.push_back({text(row.fibre), text(row.files), count(c + 1), metres(cell.position),
                                    optionalNumber(cell.lossAbDb), optionalNumber(cell.lossBaDb),
                                    optionalNumber(cell.lossDb),
                                    cell.verdict ? optionalNumber(cell.verdict->limit) : Cell{},
                                    cell.verdict ? text(otdr::outcomeName(cell.verdict->outcome)) : Cell{},
                                    cell.empty.empty() ? Cell{} : text(cell.empty)});
        }
    std::vector<Table> tables{closures, splices};
    if (!grid.note.empty()) {
        Table note{"note", "splice report", {{"note", "note", ""}}, {{text(grid.note)}}, true};
        tables.insert(tables.begin(), note);
    }
    return tables;
}

}  // namespace otdrmeas
