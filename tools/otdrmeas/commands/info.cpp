// The trace's acquisition parameters and the file's own event table.
#include <fmt/format.h>

#include "commands/commands.h"
#include "event_report.h"
#include "commands/emit.h"
#include "otdr/analysis/fibre_span.h"
#include "otdr/trace/acquisition.h"
#include "otdr/trace/positions.h"
#include "otdr/trace/trace_file.h"

namespace otdrmeas {
namespace {

Table acquisitionTable(const otdr::TraceFile& file) {
    Table table{"acquisition",
                "acquisition",
                {{"supplier", "supplier", ""},
                 {"module", "module", ""},
                 {"format_version", "file version", ""},
                 {"wavelength", "wavelength", "nm", 1},
                 {"pulse_width", "pulse width", "ns"},
                 {"sample_spacing", "sample spacing", "m", 4},
                 {"samples", "samples", ""},
                 {"first_sample", "first sample", "m", 2},
                 {"last_sample", "last sample", "m", 2},
                 {"group_index", "group index", "", 5},
                 {"backscatter", "backscatter coefficient", "dB", 1},
                 {"bsc_level", "backscatter term for the pulse", "dB", 3},
                 {"averages", "averages", ""},
                 {"resampled", "resampled on whole 0.01 m", ""}},
                {},
                true};
    const otdr::Acquisition a = otdr::acquisitionOf(file);
    table.rows.push_back({text(a.supplier), text(a.module), std::int64_t{a.formatVersion}, a.wavelengthNm,
                          std::int64_t{a.pulseWidthNs}, a.sampleSpacingM, a.samples, metres(a.firstSample),
                          metres(a.lastSample), a.groupIndex, a.backscatterDb,
                          Measured{-a.bscLevel / 1000.0, a.bscLevel}, a.averages, text(a.resampled ? "yes" : "no")});
    return table;
}

Table eventTable(const otdr::TraceFile& file) {
    Table table{"events",
                "the file's events",
                {{"number", "no", ""},
                 {"position", "position", "m", 2},
                 {"code", "code", ""},
                 {"kind", "kind", ""},
                 {"loss", "loss", "dB", 3},
                 {"reflectance", "reflectance", "dB", 3},
                 {"attenuation", "lead-in attenuation", "dB/km", 3}},
                {},
                false};
    const auto& raw = file.file.keyEvents;
    for (std::size_t k = 0; k < file.trace.events.size(); ++k) {
        const sor::MappedEvent& event = file.trace.events[k];
        const std::string kind = event.endOfFibre   ? "end"
                                 : event.saturated  ? "reflective, saturated"
                                 : event.reflective ? "reflective"
                                                    : "non-reflective";
        const bool hasRaw = raw && k < raw->events.size();
        table.rows.push_back({std::int64_t{event.number}, metres(event.position),
                              text(hasRaw ? raw->events[k].code : ""), text(kind), levelDb(event.loss),
                              reflectanceDb(event.reflectance),
                              hasRaw ? perKmDb(std::int32_t{raw->events[k].leadInAttenuation}) : Cell{}});
    }
    return table;
}

Table linkTable(const otdr::TraceFile& file) {
    Table table{"link",
                "the file's link summary",
                {{"end_to_end_loss", "end-to-end loss", "dB", 3},
                 {"end_to_end_from", "from", "m", 2},
                 {"end_to_end_to", "to", "m", 2},
                 {"orl", "optical return loss", "dB", 3},
                 {"orl_from", "ORL from", "m", 2},
                 {"orl_to", "ORL to", "m", 2}},
                {},
                true};
    const sor::MappedTrace& t = file.trace;
    table.rows.push_back({levelDb(t.endToEndLoss), metres(t.endToEndMarkers[0]), metres(t.endToEndMarkers[1]),
                          returnLossDb(t.orl), t.orl ? metres(t.orlMarkers[0]) : Cell{},
                          t.orl ? metres(t.orlMarkers[1]) : Cell{}});
    return table;
}

// Where the fibre lies: the markers A and B a first view places, from the
// file's table or the analysis.
Table fibreTable(const otdr::TraceFile& file) {
    Table table{"fibre",
                "where the fibre lies (the viewer's first markers A and B)",
                {{"from", "from (launch dead zone's end)", "m", 2},
                 {"from_sample", "from sample", ""},
                 {"to", "to (fibre end's foot)", "m", 2},
                 {"to_sample", "to sample", ""},
                 {"source", "fibre end from", ""}},
                {},
                true};
    const TraceRecord& record = *file.trace.get();
    const otdr::FibreSpan span = otdr::fibreSpan(file);
    table.rows.push_back({metres(otdr::positionOfIndex(record, span.launchEnd)), span.launchEnd,
                          metres(otdr::positionOfIndex(record, span.endFoot)), span.endFoot,
                          text(otdr::fibreEndSourceName(span.source))});
    return table;
}

}  // namespace

int runInfo(const std::string& path, const OutputOptions& output) {
    otdr::TraceFile file = otdr::loadTraceFile(path);
    Report report{"info",
                  path,
                  {acquisitionTable(file), originTable(file), eventTable(file), linkTable(file), fibreTable(file)},
                  {}};
    for (const sor::ReadNote& note : file.readNotes) report.notes.push_back(fmt::format("note: {}", note.message()));
    report.notes.push_back(fmt::format("note: {}", file.origin.explanation()));
    for (sor::Quirk quirk : file.trace.normalised.quirks)
        report.notes.push_back(fmt::format("note: {}", sor::describe(quirk)));
    otdr::PlotScene scene{path, {}, {}, {}, std::nullopt};
    for (const sor::MappedEvent& event : file.trace.events)
        scene.markers.push_back({event.position, fmt::format("{}", event.number)});
    emit(report, output, *file.trace.get(), scene);
    return 0;
}

}  // namespace otdrmeas
