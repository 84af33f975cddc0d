// A fibre's page: its header, its trace, its events, sections and link against their limits.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

#include "otdr/report/link_plot.h"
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

// A fibre measured from both ends: each end's loss beside the average judged.
Table groupEventTable(const LinkVerdicts& verdicts) {
    Table table{{{"No", 0.4, true},
                 {"km", 0.85, true},
                 {"Kind", 1.15},
                 {"A->B dB", 0.75, true},
                 {"B->A dB", 0.75, true},
                 {"Loss dB", 0.75, true},
                 {"Limit", 0.8, true},
                 {"Verdict", 0.95},
                 {"Refl. dB", 0.8, true},
                 {"Limit", 0.95, true},
                 {"Verdict", 0.95},
                 {"Note", 2.05}},
                {}};
    const auto db = [](std::optional<std::int32_t> level) {
        return level ? std::optional(*level / 1000.0) : std::nullopt;
    };
    for (const EventVerdicts& e : verdicts.events) {
        std::vector<Cell> row{{std::to_string(e.event.number)},
                              {kilometres(e.event.position)},
                              {eventRoleName(e.event.role)},
                              {number(db(e.event.lossAb), 3), Tone::muted},
                              {number(db(e.event.lossBa), 3), Tone::muted}};
        const auto refl = e.event.reflectance ? std::optional(-*e.event.reflectance / 1000.0) : std::nullopt;
        for (Cell& c : valueAndVerdict(verdictFor(e, "loss"), db(e.event.loss), 3)) row.push_back(c);
        for (Cell& c : valueAndVerdict(verdictFor(e, "reflectance"), refl, 2)) row.push_back(c);
        row.push_back({eventNote(e), Tone::muted});
        table.rows.push_back(row);
    }
    return table;
}

std::vector<std::pair<std::string, std::string>> groupFields(const std::span<const FibreTrace> traces,
                                                             const ReportedGroup& group) {
    const FibreHeader& h = group.acceptance.header;
    std::vector<std::pair<std::string, std::string>> fields{
        {"Cable", orDash(h.cableId)},
        {"Fibre", orDash(h.fibreId)},
        {"Date", h.dateTime ? formatDateTime(*h.dateTime) : "\u2013"},
        {"Location A", orDash(h.locationA)},
        {"Location B", orDash(h.locationB)},
        {"Operator", orDash(h.operatorName)},
        {"Instrument", orDash(h.instrument)},
        {"Pulse", fmt::format("{} ns", h.acquisition.pulseWidthNs)},
        {"Launch fibre", orDash(group.analysis.launch.why)},
        {"Receive fibre", orDash(group.analysis.receive.why)}};
    std::set<EventsFrom> sources;
    for (const GroupMember& m : group.analysis.group.members) {
        const FibreTrace& t = traces[m.trace];
        sources.insert(t.source);
        fields.push_back({fmt::format("{} {} nm", directionName(m.direction), t.wavelengthNm), t.path});
    }
    fields.push_back({"Events", sources.count(EventsFrom::analysis) ? "the files' tables and the analysis's, combined"
                                                                    : "the files' tables, combined"});
    return fields;
}

}  // namespace

void groupPages(Canvas& canvas, std::span<const FibreTrace> traces, const ReportedGroup& group,
                const Limits& limits) {
    const FibreAcceptance& a = group.acceptance;
    std::string files;
    for (const std::string& path : a.paths) files += (files.empty() ? "" : " + ") + path;
    canvas.startPage(fmt::format("{} \u00b7 {}", files, limitsFooter(limits)));
    canvas.paragraph(a.name + " \u00b7 both ends", 15.0, true, Tone::heading);
    canvas.paragraph(fmt::format("{}: {} verdicts passed, {} failed, {} not judged, over {} wavelength{}",
                                 a.outcome == Outcome::fail ? "FAIL" : outcomeName(a.outcome), a.passed, a.failed,
                                 a.notJudged, a.wavelengths.size(), a.wavelengths.size() == 1 ? "" : "s"),
                     10.0, true, toneOf(a.outcome));
    canvas.fields(groupFields(traces, group), 3);
    canvas.gap(4.0);
    LinkPlot plot = linkPlot(traces, group.analysis);
    plot.scene.title.clear();
    for (std::size_t k = 0; k < plot.scene.markers.size(); ++k)
        for (const LinkVerdicts& v : a.verdicts)
            if (k < v.events.size() && fails(v.events[k])) plot.scene.markers[k].failed = true;
    const TraceRecord& record = traces[group.analysis.group.members.front().trace].record();
    canvas.box(kPlotHeight, [&](cairo_t* cr, double x, double y, double width) {
        drawScene(cr, record, plot.scene, PlotBox{x, y, width, kPlotHeight}, plot.overlays);
    });
    const std::string continued = a.name + " (continued)";
    for (const LinkVerdicts& v : a.verdicts) {
        const std::string nm = fmt::format("{:.0f} nm", v.wavelengthNm);
        canvas.gap(3.0);
        canvas.paragraph(nm + " \u00b7 " + outcomeLine(v), 10.0, true, toneOf(v.outcome));
        canvas.table(groupEventTable(v), "Events at " + nm + ", each loss the average of both ends", continued);
        if (!v.sections.empty()) canvas.table(sectionTable(v), "Sections at " + nm, continued);
        if (!v.link.empty()) canvas.table(linkTable(v), "Link at " + nm, continued);
    }
    std::string used;
    for (const LinkVerdicts& v : a.verdicts) {
        const std::string these = limitsUsed(v);
        if (!these.empty() && used.find(these) == std::string::npos) used += (used.empty() ? "" : "; ") + these;
    }
    if (!used.empty()) canvas.paragraph("Limits used: " + used, 7.0, false, Tone::muted);
}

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
