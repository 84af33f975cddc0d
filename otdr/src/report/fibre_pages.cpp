// A fibre's page: its header, its trace, its events, sections and link against their limits.
#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "otdr/report/trace_plot.h"
#include "report/pdf_pages.h"
#include "report/report_text.h"
#include "report/scene_drawing.h"

namespace otdr::pdf {
namespace {

// The trace's plot across the page, in points.
constexpr double kPlotHeight = 180.0;

std::string orDash(const std::string& text) { return text.empty() ? "\u2013" : text; }

std::string averagingText(const FibreHeader& h) {
    std::string text = h.acquisition.averages ? fmt::format("{} averages", h.acquisition.averages) : "";
    if (h.averagingTimeS) text += fmt::format("{}{:g} s", text.empty() ? "" : ", ", *h.averagingTimeS);
    return text;
}

std::vector<std::pair<std::string, std::string>> headerFields(const TraceAcceptance& a) {
    const FibreHeader& h = a.header;
    return {{"Cable", orDash(h.cableId)},
            {"Fibre", orDash(h.fibreId)},
            {"Date", h.dateTime ? formatDateTime(*h.dateTime) : "\u2013"},
            {"Location A", orDash(h.locationA)},
            {"Location B", orDash(h.locationB)},
            {"Operator", orDash(h.operatorName)},
            {"Instrument", orDash(h.instrument)},
            {"Module", orDash(h.acquisition.module)},
            {"Wavelength", fmt::format("{:.1f} nm", h.acquisition.wavelengthNm)},
            {"Pulse", fmt::format("{} ns", h.acquisition.pulseWidthNs)},
            {"Range", h.rangeKm ? fmt::format("{:.3f} km", *h.rangeKm) : "\u2013"},
            {"Averaging", orDash(averagingText(h))},
            {"Sample spacing", fmt::format("{:.4f} m", h.acquisition.sampleSpacingM)},
            {"Events", a.analysed ? "detected by the analysis" : "the file's table, measured"},
            {"File", a.path}};
}

bool fails(const EventVerdicts& e) {
    return std::any_of(e.verdicts.begin(), e.verdicts.end(),
                       [](const Verdict& v) { return v.outcome == Outcome::fail; });
}

PlotScene sceneOf(const ReportedFibre& fibre) {
    const TraceRecord& record = *fibre.file.trace.get();
    const auto& events = fibre.acceptance.measured.events;
    const auto& judged = fibre.acceptance.verdicts.events;
    PlotScene scene;
    for (std::size_t k = 0; k < events.size() && k < judged.size(); ++k) {
        const EventRole role = judged[k].event.role;
        const bool lineAfter = role != EventRole::fibreEnd && role != EventRole::pastEnd && role != EventRole::echo;
        addEventToScene(scene, record, events[k].measured, std::to_string(judged[k].event.number), false, lineAfter);
        scene.markers.back().failed = fails(judged[k]);
    }
    return scene;
}

const Verdict* verdictFor(const EventVerdicts& e, const std::string& quantity) {
    for (const Verdict& v : e.verdicts)
        if (v.quantity == quantity) return &v;
    return nullptr;
}

// What a row says beside its numbers: why a value is not judged, what a
// bound value means, or why an event is judged by nothing.
std::string eventNote(const EventVerdicts& e) {
    std::string note;
    for (const Verdict& v : e.verdicts)
        if (!v.note.empty()) note += (note.empty() ? "" : "; ") + v.quantity + ": " + v.note;
    if (!note.empty() || !e.verdicts.empty()) return note;
    switch (e.event.role) {
        case EventRole::fibreEnd: return "the link's end";
        case EventRole::beforeLink: return "before the link";
        case EventRole::afterLink: return "after the link";
        case EventRole::echo: return "an echo of a stronger reflection";
        case EventRole::pastEnd: return "past the fibre end";
        default: return e.event.lossMissing;
    }
}

std::vector<Cell> valueAndVerdict(const Verdict* v, std::optional<double> shown, int decimals) {
    if (!v) return {{number(shown, decimals)}, {}, {}};
    const Tone tone = toneOf(v->outcome);
    return {{number(v->value ? v->value : shown, decimals), v->outcome == Outcome::pass ? Tone::plain : tone},
            {limitText(*v)},
            verdictCell(*v)};
}

Table eventTable(const LinkVerdicts& verdicts) {
    Table table{{{"No", 0.45, true},
                 {"km", 0.95, true},
                 {"Kind", 1.25},
                 {"Loss dB", 0.85, true},
                 {"Limit", 0.95, true},
                 {"Verdict", 1.1},
                 {"Refl. dB", 1.0, true},
                 {"Limit", 0.95, true},
                 {"Verdict", 1.1},
                 {"Note", 2.75}},
                {}};
    for (const EventVerdicts& e : verdicts.events) {
        std::vector<Cell> row{
            {std::to_string(e.event.number)}, {kilometres(e.event.position)}, {eventRoleName(e.event.role)}};
        const auto loss = e.event.loss ? std::optional(*e.event.loss / 1000.0) : std::nullopt;
        const auto refl = e.event.reflectance ? std::optional(-*e.event.reflectance / 1000.0) : std::nullopt;
        for (Cell& c : valueAndVerdict(verdictFor(e, "loss"), loss, 3)) row.push_back(c);
        for (Cell& c : valueAndVerdict(verdictFor(e, "reflectance"), refl, 2)) row.push_back(c);
        row.push_back({eventNote(e), Tone::muted});
        table.rows.push_back(row);
    }
    return table;
}

Table sectionTable(const LinkVerdicts& verdicts) {
    Table table{{{"From km", 1.0, true},
                 {"To km", 1.0, true},
                 {"Attenuation dB/km", 1.2, true},
                 {"Limit", 0.8, true},
                 {"Verdict", 0.9},
                 {"Note", 4.5}},
                {}};
    for (const SectionVerdict& s : verdicts.sections) {
        const Verdict& v = s.verdict;
        table.rows.push_back({{kilometres(s.section.from)},
                              {kilometres(s.section.to)},
                              {number(v.value, 3)},
                              {limitText(v)},
                              verdictCell(v),
                              {v.note, Tone::muted}});
    }
    return table;
}

Table linkTable(const LinkVerdicts& verdicts) {
    Table table{{{"Quantity", 1.3},
                 {"Value", 0.9, true},
                 {"Limit", 0.9, true},
                 {"Unit", 0.5},
                 {"Verdict", 0.9},
                 {"Limit set by", 1.6},
                 {"Note", 3.2}},
                {}};
    for (const Verdict& v : verdicts.link)
        table.rows.push_back({{v.quantity},
                              {number(v.value, decimalsOf(v))},
                              {limitText(v)},
                              {v.unit},
                              verdictCell(v),
                              {v.origin, Tone::muted},
                              {v.note, Tone::muted}});
    return table;
}

// The limits this page's verdicts were judged by, once each.
std::string limitsUsed(const LinkVerdicts& verdicts) {
    std::map<std::string, std::string> used;
    const auto add = [&](const Verdict& v) {
        if (v.limit && !v.origin.empty())
            used[v.field] = fmt::format("{} {} {} ({})", v.field, number(v.limit, decimalsOf(v)), v.unit, v.origin);
    };
    for (const EventVerdicts& e : verdicts.events)
        for (const Verdict& v : e.verdicts) add(v);
    for (const SectionVerdict& s : verdicts.sections) add(s.verdict);
    for (const Verdict& v : verdicts.link) add(v);
    std::string text;
    for (const auto& [field, entry] : used) text += (text.empty() ? "" : "; ") + entry;
    return text;
}

std::string outcomeLine(const LinkVerdicts& v) {
    return fmt::format("{}: {} verdicts passed, {} failed, {} not judged",
                       v.outcome == Outcome::fail ? "FAIL" : outcomeName(v.outcome), v.passed, v.failed, v.notJudged);
}

}  // namespace

void fibrePages(Canvas& canvas, const ReportedFibre& fibre, const Limits& limits) {
    const TraceAcceptance& a = fibre.acceptance;
    const std::string name = fibreName(a.header, a.path);
    canvas.startPage(fmt::format("{} \u00b7 {}", a.path, limitsFooter(limits)));
    canvas.paragraph(name, 15.0, true, Tone::heading);
    canvas.paragraph(outcomeLine(a.verdicts), 10.0, true, toneOf(a.verdicts.outcome));
    canvas.fields(headerFields(a), 3);
    canvas.gap(4.0);
    const PlotScene scene = sceneOf(fibre);
    const TraceRecord& record = *fibre.file.trace.get();
    canvas.box(kPlotHeight, [&](cairo_t* cr, double x, double y, double width) {
        drawScene(cr, record, scene, PlotBox{x, y, width, kPlotHeight});
    });
    const std::string continued = name + " (continued)";
    canvas.table(eventTable(a.verdicts), "Events", continued);
    if (!a.verdicts.sections.empty()) canvas.table(sectionTable(a.verdicts), "Sections", continued);
    if (!a.verdicts.link.empty()) canvas.table(linkTable(a.verdicts), "Link", continued);
    const std::string used = limitsUsed(a.verdicts);
    if (!used.empty()) canvas.paragraph("Limits used: " + used, 7.0, false, Tone::muted);
}

std::string limitsFooter(const Limits& limits) {
    std::string layers;
    for (const std::string& layer : limits.layers) layers += (layers.empty() ? "" : " + ") + layer;
    return "limits " + (layers.empty() ? limits.name : layers);
}

}  // namespace otdr::pdf
