// The tables and the plot of one file's events beside the instrument's values.
#include "event_report.h"

#include <fmt/format.h>

#include "commands/emit.h"
#include "otdr/analysis/trace_file_analysis.h"

namespace otdrmeas {
namespace {

using otdr::ComparedEvent;

template <class Caveats>
Cell caveatText(const Caveats& caveats) {
    std::string joined;
    for (const auto caveat : caveats) joined += (joined.empty() ? "" : "; ") + std::string(otdr::describe(caveat));
    return joined.empty() ? Cell{} : text(joined);
}

Cell optionalText(const std::optional<std::string>& value) { return value ? text(*value) : Cell{}; }

// Where an event's markers come from: the file's own, the window rule's,
// or the analysis's.
enum class MarkerSource { table, analysis };

Table eventTable(const otdr::FileComparison& comparison, MarkerSource source) {
    Table table{"events",
                "events: measured (m) beside the file's values (f)",
                {{"number", "no", ""},
                 {"position", "position", "m", 2},
                 {"kind", "kind", ""},
                 {"code", "code", ""},
                 {"markers", "markers", ""},
                 {"splice_loss", "loss m", "dB", 3},
                 {"file_loss", "loss f", "dB", 3},
                 {"loss_difference", "diff", "dB", 3},
                 {"reflectance", "refl m", "dB", 2},
                 {"file_reflectance", "refl f", "dB", 2},
                 {"reflectance_difference", "diff", "dB", 2},
                 {"saturated", "sat m", ""},
                 {"file_saturated", "sat f", ""},
                 {"loss_before", "line 1 loss", "dB", 3},
                 {"loss_after", "line 2 loss", "dB", 3},
                 {"attenuation_before", "att m", "dB/km", 3},
                 {"file_attenuation", "att f", "dB/km", 3},
                 {"loss_caveats", "loss caveats", ""},
                 {"reflectance_caveats", "reflectance caveats", ""},
                 {"markers_fallback", "why the rule", ""},
                 {"pulse_reflectance", "refl pulse", "dB", 2},
                 {"pulse_reflectance_difference", "diff", "dB", 2},
                 {"file_reflectance_beside", "file's refl beside", ""}},
                {},
                false};
    for (const ComparedEvent& event : comparison.events) {
        const SpliceResult& r = event.measured.result;
        table.rows.push_back({std::int64_t{event.file.number}, metres(event.file.position), text(otdr::kindName(event)),
                              text(event.code), text(otdr::markerSourceName(event, source == MarkerSource::analysis)),
                              levelDb(event.spliceLoss()), levelDb(event.fileLoss()), number(event.lossDifferenceDb()),
                              reflectanceDb(event.reflectance()), reflectanceDb(event.file.reflectance),
                              number(event.reflectanceDifferenceDb()), text(event.measuredSaturated() ? "yes" : "no"),
                              text(event.file.saturated ? "yes" : "no"), levelDb(otdr::present(r.lossBefore)),
                              levelDb(otdr::present(r.lossAfter)), perKmDb(event.attenuationBefore),
                              perKmDb(std::int32_t{event.fileAttenuation}), caveatText(event.lossCaveats),
                              caveatText(event.reflectanceCaveats), optionalText(otdr::markerFallbackText(event)),
                              reflectanceDb(event.pulseWidthReflectance),
                              number(event.pulseWidthReflectanceDifferenceDb()),
                              optionalText(otdr::reflectanceBesideText(event))});
    }
    return table;
}

otdr::PlotScene eventScene(const otdr::TraceFile& file, const otdr::FileComparison& comparison, otdr::LineKind line) {
    const TraceRecord& record = *file.trace.get();
    otdr::PlotScene scene;
    scene.title = fmt::format("{}: events ({})", file.path, lineKindName(line));
    for (const ComparedEvent& event : comparison.events) {
        otdr::addEventToScene(scene, record, event.measured, fmt::format("{}", event.file.number), false,
                              !event.file.endOfFibre);
        std::string note = fmt::format("{}:", event.file.number);
        if (const auto loss = event.spliceLoss()) note += fmt::format(" {:.3f} dB", *loss / 1000.0);
        if (const auto refl = event.reflectance()) note += fmt::format(" R {:.1f} dB", -*refl / 1000.0);
        if (event.measuredSaturated()) note += " sat";
        scene.notes.push_back({event.file.position, note});
    }
    return scene;
}

}  // namespace

Table linkTable(const otdr::LinkSummary& link) {
    Table table{"link",
                "link: measured beside the file's values",
                {{"end_to_end_loss", "end-to-end loss", "dB", 3},
                 {"end_to_end_method", "end-to-end method", ""},
                 {"end_to_end_from", "end-to-end from", "m", 2},
                 {"end_to_end_to", "end-to-end to", "m", 2},
                 {"end_to_end_fault", "end-to-end fault", ""},
                 {"rejected_end_to_end_loss", "end-to-end loss rejected", "dB", 3},
                 {"file_end_to_end_loss", "file's end-to-end loss", "dB", 3},
                 {"end_to_end_difference", "end-to-end difference", "dB", 3},
                 {"events_and_lines_loss", "events and lines loss", "dB", 3},
                 {"events_and_lines_difference", "events and lines difference", "dB", 3},
                 {"file_end_to_end_beside", "file's end-to-end beside", ""},
                 {"end_to_end_caveats", "end-to-end caveats", ""},
                 {"two_point_loss", "two-point loss (raw samples)", "dB", 3},
                 {"orl", "optical return loss", "dB", 3},
                 {"orl_from", "ORL from", "m", 2},
                 {"orl_to", "ORL to", "m", 2},
                 {"orl_bound", "ORL a bound", ""},
                 {"orl_saturated", "ORL range saturated", ""},
                 {"end_saturated", "fibre end saturated", ""},
                 {"orl_without_end", "ORL without the end", "dB", 3},
                 {"orl_without_end_to", "ORL without the end to", "m", 2},
                 {"orl_without_end_bound", "ORL without the end a bound", ""},
                 {"file_orl", "file's ORL", "dB", 3},
                 {"orl_difference", "ORL difference", "dB", 3},
                 {"orl_without_end_difference", "ORL without the end difference", "dB", 3},
                 {"file_orl_beside", "file's ORL beside", ""},
                 {"orl_caveats", "ORL caveats", ""}},
                {},
                true};
    const otdr::ReturnLossMeasurement& orl = link.orl;
    const bool hasEnd = link.fibreEnd.has_value();
    const std::optional<std::int32_t> orlValue = otdr::present(orl.returnLoss);
    const std::optional<std::int32_t> withoutEnd = hasEnd ? otdr::present(link.orlWithoutEnd.returnLoss) : std::nullopt;
    table.rows.push_back(
        {levelDb(link.endToEndLoss), hasEnd ? text(otdr::endToEndMethodName(link.endToEndMethod)) : Cell{},
         hasEnd ? metres(link.endToEndFrom) : Cell{}, hasEnd ? metres(link.endToEndTo) : Cell{},
         link.endToEndFault ? text(otdr::describe(*link.endToEndFault)) : Cell{}, levelDb(link.rejectedEndToEndLoss),
         levelDb(link.fileEndToEndLoss), number(link.endToEndDifferenceDb()), levelDb(link.eventsAndLinesLoss),
         number(link.eventsAndLinesDifferenceDb()), optionalText(otdr::endToEndBesideText(link)),
         caveatText(link.endToEndCaveats),
         levelDb(link.twoPointLoss), returnLossDb(orlValue), metres(link.orlFrom), metres(link.orlTo),
         optionalText(otdr::orlBoundText(link.orlIsBound, orl.returnLoss)), orl.satState ? text(orl.satState == 2 ? "yes" : "no") : Cell{},
         hasEnd ? text(link.endSaturated ? "yes" : "no") : text("no fibre end: whole trace"), returnLossDb(withoutEnd),
         withoutEnd ? metres(link.orlWithoutEndTo) : Cell{}, optionalText(otdr::orlBoundText(link.orlWithoutEndIsBound, withoutEnd.value_or(MEAS_NO_VALUE))),
         returnLossDb(link.fileOrl), number(link.orlDifferenceDb()),
         hasEnd ? number(link.orlWithoutEndDifferenceDb()) : Cell{}, optionalText(otdr::orlBesideText(link)),
         caveatText(link.orlCaveats)});
    return table;
}

// Where the file's event times count from, and how sure the trace made it.
Table originTable(const otdr::TraceFile& file) {
    const otdr::TimeOrigin& origin = file.origin;
    Table table{"origin",
                "where the event times count from",
                {{"origin", "origin", ""},
                 {"first_sample_time", "first sample's time (100 ps)", ""},
                 {"first_sample", "first sample", "m", 2},
                 {"events_deciding", "events that stand out", ""},
                 {"score", "events on their features", "", 2},
                 {"fits", "fits", ""}},
                {},
                true};
    table.rows.push_back({text(origin.name), std::int64_t{origin.firstSampleTime}, metres(file.trace.record.distStart),
                          std::int64_t{origin.evidentialEvents}, origin.score, text(origin.fitsText())});
    return table;
}

EventReport eventReport(const otdr::TraceFile& file, otdr::LineKind line) {
    EventReport out;
    out.comparison = otdr::compareFile(file, line);
    out.report = Report{"events",
                        file.path,
                        {originTable(file), eventTable(out.comparison, MarkerSource::table), linkTable(out.comparison.link)},
                        {}};
    if (file.origin.contradicted()) out.report.notes.push_back(fmt::format("note: {}", file.origin.explanation()));
    out.scene = eventScene(file, out.comparison, line);
    return out;
}

EventReport analysedEventReport(const otdr::TraceFile& file, otdr::LineKind line) {
    EventReport out;
    out.comparison = otdr::measureAnalysedEvents(file, line);
    out.report = Report{
        "events", file.path, {eventTable(out.comparison, MarkerSource::analysis), linkTable(out.comparison.link)}, {}};
    out.report.notes.push_back("the file has no event table: measured at the events the analysis detected");
    out.scene = eventScene(file, out.comparison, line);
    return out;
}

}  // namespace otdrmeas
