// The first pages of a cable's report: its fibres in sum, the limits and the files not read.
#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "report/pdf_pages.h"
#include "report/report_text.h"

namespace otdr::pdf {
namespace {

// The cables, wavelengths and dates the fibres name, for the subtitle.
std::string coverage(const CableReport& report) {
    std::set<std::string> cables;
    std::set<int> wavelengths;
    std::optional<std::uint32_t> first, last;
    for (const ReportedFibre& f : report.fibres) {
        const FibreHeader& h = f.acceptance.header;
        if (!h.cableId.empty()) cables.insert(h.cableId);
        wavelengths.insert(static_cast<int>(std::lround(h.acquisition.wavelengthNm)));
        if (h.dateTime) {
            first = std::min(first.value_or(*h.dateTime), *h.dateTime);
            last = std::max(last.value_or(*h.dateTime), *h.dateTime);
        }
    }
    std::string text;
    if (!cables.empty()) {
        std::string names;
        for (const std::string& c : cables) names += (names.empty() ? "" : ", ") + c;
        text = (cables.size() == 1 ? "Cable " : "Cables ") + names + " \u00b7 ";
    }
    text += fmt::format("{} fibre{}", report.summary.fibres, report.summary.fibres == 1 ? "" : "s");
    if (!wavelengths.empty()) {
        std::string nm;
        for (const int w : wavelengths) nm += (nm.empty() ? "" : "/") + std::to_string(w);
        text += " \u00b7 " + nm + " nm";
    }
    if (first) {
        text += " \u00b7 " + formatDateTime(*first).substr(0, 10);
        if (last && formatDateTime(*last).substr(0, 10) != formatDateTime(*first).substr(0, 10))
            text += " to " + formatDateTime(*last).substr(0, 10);
    }
    return text;
}

std::vector<std::pair<std::string, std::string>> counts(const CableSummary& s) {
    const auto n = [](std::size_t count) { return std::to_string(count); };
    return {{"Fibres", n(s.fibres)},
            {"Passed", n(s.passed)},
            {"Failed", n(s.failed)},
            {"Not judged", n(s.notJudged)},
            {"Events judged", n(s.events)},
            {"Verdicts passed", n(s.verdictsPassed)},
            {"Verdicts failed", n(s.verdictsFailed)},
            {"Verdicts not judged", n(s.verdictsNotJudged)},
            {"Files not read", n(s.unreadable)}};
}

Table fibreTable(const CableSummary& s) {
    Table table{{{"No", 0.4, true},
                 {"Fibre", 2.0},
                 {"nm", 0.6, true},
                 {"Outcome", 0.9},
                 {"Pass", 0.5, true},
                 {"Fail", 0.5, true},
                 {"Not judged", 0.7, true},
                 {"Worst event", 4.0}},
                {}};
    for (std::size_t k = 0; k < s.rows.size(); ++k) {
        const FibreSummary& row = s.rows[k];
        const Tone worstTone =
            row.worstVerdict && row.worstVerdict->outcome == Outcome::fail ? Tone::fail : Tone::plain;
        table.rows.push_back({{std::to_string(k + 1)},
                              {row.name},
                              {fmt::format("{:.0f}", row.wavelengthNm)},
                              outcomeCell(row.outcome),
                              {std::to_string(row.passed)},
                              {std::to_string(row.failed), row.failed ? Tone::fail : Tone::plain},
                              {std::to_string(row.notJudged)},
                              {worstText(row), worstTone}});
    }
    return table;
}

Table limitsTable(const Limits& limits) {
    Table table{{{"Limit", 2.4}, {"Value", 0.8, true}, {"Unit", 0.6}, {"Set by", 3.0}}, {}};
    for (const LimitEntry& e : limitEntries(limits))
        table.rows.push_back({{e.field}, {fmt::format("{}", e.value)}, {e.unit}, {e.origin, Tone::muted}});
    return table;
}

}  // namespace

void summaryPages(Canvas& canvas, const CableReport& report) {
    const CableSummary& s = report.summary;
    canvas.startPage(limitsFooter(report.limits));
    canvas.paragraph("Acceptance report", 18.0, true, Tone::heading);
    canvas.paragraph(coverage(report), 10.0, false);
    const Outcome overall = s.failed ? Outcome::fail : s.notJudged || !s.fibres ? Outcome::notJudged : Outcome::pass;
    canvas.paragraph(
        fmt::format("{} of {} fibres passed, {} failed, {} not judged", s.passed, s.fibres, s.failed, s.notJudged),
        11.0, true, toneOf(overall));
    canvas.fields(counts(s), 3);
    canvas.gap(4.0);
    canvas.paragraph(
        "Limits: " + report.limits.name + (report.limits.source.empty() ? "" : ". " + report.limits.source), 8.0, false,
        Tone::muted);
    canvas.gap(4.0);
    canvas.table(fibreTable(s), "Fibres", "Fibres (continued)");
    canvas.table(limitsTable(report.limits), "Limits", "Limits (continued)");
    if (!report.unreadable.empty()) {
        Table files{{{"File", 3.0}, {"Why", 4.0}}, {}};
        for (const UnreadFile& u : report.unreadable) files.rows.push_back({{u.path}, {u.error, Tone::fail}});
        canvas.table(files, "Files not read", "Files not read (continued)");
    }
}

}  // namespace otdr::pdf
