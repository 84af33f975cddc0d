// The tables of one fibre's traces analysed together, and its plot with the far end's trace mirrored.
#include "link_report.h"

#include <fmt/format.h>

#include <algorithm>

#include "otdr/fibre/mirrored_trace.h"

namespace otdrmeas {
namespace {

using otdr::FibreAnalysis;

Cell yesNo(bool value) { return text(value ? "yes" : "no"); }

Cell eventNumber(const std::optional<std::size_t>& event) {
    if (!event) return {};
    return static_cast<std::int64_t>(*event + 1);
}

Cell metresCell(const std::optional<double>& value) { return number(value); }

Table filesTable(std::span<const otdr::FibreTrace> traces, const FibreAnalysis& analysis) {
    Table table{"files",
                "files",
                {{"path", "file", ""},
                 {"direction", "direction", ""},
                 {"wavelength", "wavelength", "nm"},
                 {"events", "events from", ""},
                 {"fibre_length", "fibre length", "m", 2}},
                {},
                false};
    for (const otdr::GroupMember& member : analysis.group.members) {
        const otdr::FibreTrace& trace = traces[member.trace];
        table.rows.push_back({text(trace.path), text(otdr::directionName(member.direction)),
                              std::int64_t{trace.wavelengthNm}, text(otdr::eventsFromName(trace.source)),
                              trace.fibreEnd ? metres(trace.endPosition()) : Cell{}});
    }
    return table;
}

Table eventsTable(const FibreAnalysis& analysis) {
    Table table{"events",
                "events: each from both ends (A->B, B->A), their average and half-difference",
                {{"number", "no", ""},
                 {"position", "position", "m", 2},
                 {"kind", "kind", ""},
                 {"role", "role", ""},
                 {"wavelength", "wl", "nm"},
                 {"loss_ab", "loss A->B", "dB", 3},
                 {"loss_ba", "loss B->A", "dB", 3},
                 {"loss", "loss", "dB", 4},
                 {"asymmetry", "asym", "dB", 4},
                 {"reflectance_ab", "refl A->B", "dB", 2},
                 {"reflectance_ba", "refl B->A", "dB", 2},
                 {"seen_from", "seen from", ""},
                 {"loss_difference", "wl diff", "dB", 3},
                 {"bend", "bend", ""}},
                {},
                false};
    for (std::size_t k = 0; k < analysis.events.size(); ++k) {
        const otdr::FibreEvent& event = analysis.events[k];
        for (std::size_t w = 0; w < event.wavelengths.size(); ++w) {
            const otdr::EventAtWavelength& at = event.wavelengths[w];
            const auto loss = [](const std::optional<otdr::DirectionalEvent>& d) {
                return levelDb(d ? d->loss : std::nullopt);
            };
            const auto reflectance = [](const std::optional<otdr::DirectionalEvent>& d) {
                return reflectanceDb(d ? d->reflectance : std::nullopt);
            };
            const bool last = w + 1 == event.wavelengths.size() && w > 0;
            table.rows.push_back({static_cast<std::int64_t>(k + 1), metres(event.position),
                                  text(otdr::fibreEventKindName(event.kind)), text(otdr::fibreRoleName(event.role)),
                                  std::int64_t{at.wavelengthNm}, loss(at.ab), loss(at.ba), number(at.lossDb),
                                  number(at.asymmetryDb), reflectance(at.ab), reflectance(at.ba),
                                  text(otdr::seenFromName(at.seenFrom)), last ? number(event.lossDifferenceDb) : Cell{},
                                  yesNo(event.bend)});
        }
    }
    return table;
}

Table sectionsTable(const FibreAnalysis& analysis) {
    Table table{"sections",
                "sections: attenuation from both ends and averaged",
                {{"from", "from", ""},
                 {"to", "to", ""},
                 {"role", "role", ""},
                 {"length", "length", "m", 2},
                 {"wavelength", "wl", "nm"},
                 {"attenuation_ab", "att A->B", "dB/km", 3},
                 {"attenuation_ba", "att B->A", "dB/km", 3},
                 {"attenuation", "att", "dB/km", 4},
                 {"attenuation_ratio", "ratio", "", 3},
                 {"bend", "bend", ""}},
                {},
                false};
    for (const otdr::FibreSection& section : analysis.sections)
        for (std::size_t w = 0; w < section.wavelengths.size(); ++w) {
            const otdr::SectionAtWavelength& at = section.wavelengths[w];
            const bool last = w + 1 == section.wavelengths.size() && w > 0;
            table.rows.push_back({static_cast<std::int64_t>(section.from + 1),
                                  static_cast<std::int64_t>(section.to + 1), text(otdr::fibreRoleName(section.role)),
                                  section.lengthM, std::int64_t{at.wavelengthNm}, perKmDb(at.attenuationAb),
                                  perKmDb(at.attenuationBa), number(at.attenuationDbPerKm),
                                  last ? number(section.attenuationRatio) : Cell{}, yesNo(section.bend)});
        }
    return table;
}

Table linkTable(const FibreAnalysis& analysis) {
    Table table{"link",
                "link: the span between the launch and receive fibres, from each end and averaged",
                {{"wavelength", "wl", "nm"},
                 {"end_to_end_ab", "loss A->B", "dB", 3},
                 {"end_to_end_ba", "loss B->A", "dB", 3},
                 {"end_to_end", "loss", "dB", 3},
                 {"orl_ab", "ORL A->B", "dB", 3},
                 {"orl_ba", "ORL B->A", "dB", 3},
                 {"length_ab", "length A->B", "m", 2},
                 {"length_ba", "length B->A", "m", 2},
                 {"length", "length", "m", 2},
                 {"fibre_length_ab", "fibre A->B", "m", 2},
                 {"fibre_length_ba", "fibre B->A", "m", 2},
                 {"first_connector_loss", "first conn", "dB", 3},
                 {"last_connector_loss", "last conn", "dB", 3}},
                {},
                false};
    for (const otdr::LinkAtWavelength& link : analysis.links)
        table.rows.push_back({std::int64_t{link.wavelengthNm}, number(link.endToEndAbDb), number(link.endToEndBaDb),
                              number(link.endToEndDb), number(link.orlAbDb), number(link.orlBaDb),
                              metresCell(link.lengthAbM), metresCell(link.lengthBaM), metresCell(link.lengthM),
                              metresCell(link.fibreLengthAbM), metresCell(link.fibreLengthBaM),
                              number(link.firstConnectorLossDb), number(link.lastConnectorLossDb)});
    return table;
}

Table fibresTable(const FibreAnalysis& analysis) {
    Table table{"fibres",
                "launch and receive fibres",
                {{"launch_connector", "launch connector (event)", ""},
                 {"launch_length", "launch fibre", "m", 2},
                 {"launch", "launch fibre decided", ""},
                 {"receive_connector", "receive connector (event)", ""},
                 {"receive_length", "receive fibre", "m", 2},
                 {"receive", "receive fibre decided", ""}},
                {},
                true};
    const auto length = [](const otdr::EndFibre& f) { return f.connector ? Cell{f.lengthM} : Cell{}; };
    table.rows.push_back({eventNumber(analysis.launch.connector), length(analysis.launch), text(analysis.launch.why),
                          eventNumber(analysis.receive.connector), length(analysis.receive),
                          text(analysis.receive.why)});
    return table;
}

}  // namespace

Report linkReport(std::span<const otdr::FibreTrace> traces, const FibreAnalysis& analysis) {
    Report report{"link",
                  traces[analysis.group.members.front().trace].path,
                  {filesTable(traces, analysis), eventsTable(analysis), sectionsTable(analysis), linkTable(analysis),
                   fibresTable(analysis)},
                  {}};
    std::string why = analysis.group.why;
    for (std::size_t start = 0; start <= why.size();) {
        const std::size_t end = std::min(why.find('\n', start), why.size());
        report.notes.push_back("grouped: " + why.substr(start, end - start));
        start = end + 1;
    }
    report.notes.push_back(
        fmt::format("events of different traces are one within {:.2f} m", analysis.tolerance / 100.0));
    return report;
}

LinkPlot linkPlot(std::span<const otdr::FibreTrace> traces, const FibreAnalysis& analysis) {
    LinkPlot plot;
    otdr::PlotScene& scene = plot.scene;
    const otdr::GroupMember& first = analysis.group.members.front();
    scene.title = fmt::format("{}: both directions", traces[first.trace].path);
    plot.overlays.traceLabel =
        fmt::format("{} {} nm", otdr::directionName(first.direction), traces[first.trace].wavelengthNm);
    for (std::size_t m = 1; m < analysis.group.members.size(); ++m) {
        const otdr::GroupMember& member = analysis.group.members[m];
        const otdr::AxisTrace onAxis = otdr::traceOnAxis(traces[member.trace], member.alignment);
        plot.overlays.overlays.push_back(
            {fmt::format("{} {} nm{}", otdr::directionName(member.direction), traces[member.trace].wavelengthNm,
                         member.alignment.mirrored ? " (mirrored)" : ""),
             onAxis.firstPosition, onAxis.spacing, onAxis.levels});
    }
    // The fibre from the first trace's first sample to the farthest event or
    // end any member reaches, not the noise the acquisition runs on into.
    const TraceRecord& record = traces[first.trace].record();
    std::int32_t farthest = record.distStart;
    for (const otdr::FibreEvent& event : analysis.events) farthest = std::max(farthest, event.position);
    scene.range = otdr::rangeAround(record, record.distStart, std::min(farthest, record.distEnd));
    for (std::size_t k = 0; k < analysis.events.size(); ++k) {
        const otdr::FibreEvent& event = analysis.events[k];
        scene.markers.push_back({event.position, fmt::format("{}", k + 1)});
        const otdr::EventAtWavelength& at = event.wavelengths.front();
        std::string note;
        if (at.lossDb && at.seenFrom == otdr::SeenFrom::both) note = fmt::format("{}: {:.3f} dB", k + 1, *at.lossDb);
        if (event.bend) note += (note.empty() ? fmt::format("{}:", k + 1) : std::string()) + " bend";
        if (!note.empty()) scene.notes.push_back({event.position, note});
    }
    return plot;
}

Table aloneTable() { return {"alone", "traces in no group", {{"path", "file", ""}, {"why", "why", ""}}, {}, false}; }

void addAlone(Table& table, const std::string& path, const std::string& why) {
    table.rows.push_back({text(path), text(why)});
}

}  // namespace otdrmeas
