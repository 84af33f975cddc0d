// The tables and the plot of one file's events beside the instrument's values.
#include "event_report.h"

#include <fmt/format.h>

#include "commands/emit.h"

namespace otdrmeas {
namespace {

using otdr::ComparedEvent;

std::string kindOf(const sor::MappedEvent& event) {
    if (event.endOfFibre) return "end";
    if (event.saturated) return "refl, sat";
    return event.reflective ? "reflective" : "splice";
}

Table eventTable(const otdr::FileComparison& comparison) {
    Table table{"events",
                "events: measured (m) beside the file's values (f)",
                {{"number", "no", ""},
                 {"position", "position", "m", 2},
                 {"kind", "kind", ""},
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
                 {"file_attenuation", "att f", "dB/km", 3}},
                {},
                false};
    for (const ComparedEvent& event : comparison.events) {
        const SpliceResult& r = event.measured.result;
        table.rows.push_back({std::int64_t{event.file.number}, metres(event.file.position), text(kindOf(event.file)),
                              text(event.markersFromFile ? "file" : "rule"), levelDb(event.spliceLoss()),
                              levelDb(event.fileLoss()), number(event.lossDifferenceDb()),
                              reflectanceDb(event.reflectance()), reflectanceDb(event.file.reflectance),
                              number(event.reflectanceDifferenceDb()), text(r.saturated ? "yes" : "no"),
                              text(event.file.saturated ? "yes" : "no"), levelDb(otdr::present(r.lossBefore)),
                              levelDb(otdr::present(r.lossAfter)), perKmDb(event.attenuationBefore),
                              perKmDb(std::int32_t{event.fileAttenuation})});
    }
    return table;
}

Table linkTable(const otdr::LinkSummary& link, const sor::MappedTrace& trace) {
    Table table{"link",
                "link: measured beside the file's values",
                {{"end_to_end_loss", "end-to-end loss (two-point)", "dB", 3},
                 {"file_end_to_end_loss", "file's end-to-end loss", "dB", 3},
                 {"orl", "return loss", "dB", 3},
                 {"orl_saturated", "return loss range saturated", ""},
                 {"file_orl", "file's ORL", "dB", 3}},
                {},
                true};
    const otdr::ReturnLossMeasurement& orl = link.orl;
    table.rows.push_back({levelDb(link.endToEndLoss), levelDb(trace.endToEndLoss),
                          returnLossDb(otdr::present(orl.returnLoss)),
                          orl.satState ? text(orl.satState == 2 ? "yes" : "no") : Cell{}, returnLossDb(trace.orl)});
    return table;
}

PlotScene eventScene(const otdr::TraceFile& file, const otdr::FileComparison& comparison, otdr::LineKind line) {
    const TraceRecord& record = *file.trace.get();
    PlotScene scene;
    scene.title = fmt::format("{}: events ({})", file.path, lineKindName(line));
    for (const ComparedEvent& event : comparison.events) {
        addEventToScene(scene, record, event.measured, fmt::format("{}", event.file.number), false,
                        !event.file.endOfFibre);
        std::string note = fmt::format("{}:", event.file.number);
        if (const auto loss = event.spliceLoss()) note += fmt::format(" {:.3f} dB", *loss / 1000.0);
        if (const auto refl = event.reflectance()) note += fmt::format(" R {:.1f} dB", -*refl / 1000.0);
        if (event.measured.result.saturated) note += " sat";
        scene.notes.push_back({event.file.position, note});
    }
    return scene;
}

}  // namespace

EventReport eventReport(const otdr::TraceFile& file, otdr::LineKind line) {
    EventReport out;
    out.comparison = otdr::compareFile(file, line);
    out.report =
        Report{"events", file.path, {eventTable(out.comparison), linkTable(out.comparison.link, file.trace)}, {}};
    out.scene = eventScene(file, out.comparison, line);
    return out;
}

}  // namespace otdrmeas
