// One measurement at the user's markers: loss, event, orl and saturation.
#include <fmt/format.h>

#include <algorithm>

#include "commands/commands.h"
#include "commands/emit.h"
#include "marker_arguments.h"
#include "otdr/measure/no_value_reasons.h"
#include "otdr/measure/saturation_summary.h"
#include "otdr/trace/positions.h"
#include "otdr/trace/trace_file.h"

namespace otdrmeas {
namespace {

std::vector<std::int32_t> parseMarkers(const MarkerCommand& command, const TraceRecord& record) {
    std::vector<std::int32_t> positions;
    for (const std::string& text : command.markers) positions.push_back(parseMarker(text, record));
    return positions;
}

Cell saturationStateText(std::uint16_t state) {
    switch (state) {
        case 1: return text("not saturated");
        case 2: return text("saturated");
        default: return {};
    }
}

Cell slopePerKm(double slopePerSample, const TraceRecord& record) {
    // Level units per sample to dB/km; the trace falls, so a loss is positive.
    if (!std::isfinite(slopePerSample)) return {};
    return -slopePerSample / record.sampleSpacing * 100000.0 / 1000.0;
}

Table markerTable(const TraceRecord& record, const std::vector<std::int32_t>& positions,
                  const std::vector<std::string>& names) {
    Table table{"markers",
                "markers",
                {{"marker", "marker", ""}, {"position", "position", "m", 2}, {"sample", "sample", ""}},
                {},
                false};
    for (std::size_t k = 0; k < positions.size(); ++k)
        table.rows.push_back(
            {text(names[k]), metres(positions[k]), std::int64_t{otdr::indexOfPosition(record, positions[k])}});
    return table;
}

// A result the library could not give is printed as absent; the note says why.
void noteAbsent(Report& report, const std::string& field, const std::string& reason) {
    if (!reason.empty()) report.notes.push_back(fmt::format("{} absent: {}", field, reason));
}

}  // namespace

int runLoss(const MarkerCommand& command) {
    otdr::TraceFile file = otdr::loadTraceFile(command.file);
    const TraceRecord& record = *file.trace.get();
    std::vector<std::int32_t> m = parseMarkers(command, record);
    std::sort(m.begin(), m.end());
    const otdr::SectionMeasurement section = otdr::measureSection(record, m[0], m[1], command.line);
    const LossResult& r = section.result;

    Report report{"loss", command.file, {}, {}};
    report.tables.push_back(markerTable(record, m, {"near", "far"}));
    Table result{"section",
                 fmt::format("section loss ({})", lineKindName(command.line)),
                 {{"distance", "distance", "m", 2},
                  {"loss", "loss", "dB", 3},
                  {"loss_per_km", "loss per km", "dB/km", 3},
                  {"return_loss", "return loss", "dB", 3},
                  {"saturation", "saturation", ""},
                  {"slope", "slope", "dB/km", 4},
                  {"ref_level", "reference level", "dB", 3}},
                 {},
                 true};
    result.rows.push_back({metres(r.distance), levelDb(otdr::present(r.loss)), perKmDb(otdr::present(r.lossPerKm)),
                           returnLossDb(otdr::present(r.returnLoss)), saturationStateText(r.satState),
                           slopePerKm(r.slope, record), number(r.refLevel / 1000.0)});
    report.tables.push_back(result);
    const otdr::SectionReasons reasons = otdr::sectionReasons(record, section);
    noteAbsent(report, "loss", reasons.loss);
    noteAbsent(report, "loss per km", reasons.lossPerKm);
    noteAbsent(report, "return loss", reasons.returnLoss);

    otdr::PlotScene scene{fmt::format("{}: section loss", command.file),
                          {{m[0], "near"}, {m[1], "far"}},
                          {},
                          {},
                          otdr::rangeAround(record, m[0], m[1])};
    const std::int64_t near = otdr::indexOfPosition(record, m[0]), far = otdr::indexOfPosition(record, m[1]);
    scene.lines.push_back({command.line, r.slope, r.refLevel, near, near, far});
    if (const auto loss = otdr::present(r.loss))
        scene.notes.push_back({m[0] + (m[1] - m[0]) / 2, fmt::format("loss {:.3f} dB", *loss / 1000.0)});
    emit(report, command.output, record, scene);
    return 0;
}

int runEvent(const MarkerCommand& command) {
    otdr::TraceFile file = otdr::loadTraceFile(command.file);
    const TraceRecord& record = *file.trace.get();
    const std::vector<std::int32_t> m = parseMarkers(command, record);
    otdr::EventMarkers markers;
    std::copy(m.begin(), m.end(), markers.begin());
    const otdr::EventMeasurement event = otdr::measureEvent(record, markers, command.line);
    const SpliceResult& r = event.result;

    Report report{"event", command.file, {}, {}};
    report.tables.push_back(
        markerTable(record, m, {"event", "line 1 start", "line 1 end", "line 2 start", "line 2 end", "peak"}));
    Table result{"event",
                 fmt::format("event ({})", lineKindName(command.line)),
                 {{"splice_loss", "splice loss", "dB", 3},
                  {"reflectance", "reflectance", "dB", 3},
                  {"saturated", "peak saturated", ""},
                  {"peak_height", "peak height", "dB", 3},
                  {"loss_before", "loss of line 1", "dB", 3},
                  {"loss_after", "loss of line 2", "dB", 3},
                  {"slope_before", "slope of line 1", "dB/km", 4},
                  {"slope_after", "slope of line 2", "dB/km", 4}},
                 {},
                 true};
    result.rows.push_back({levelDb(otdr::present(r.spliceLoss)), reflectanceDb(otdr::present(r.reflectance)),
                           text(r.saturated ? "yes" : "no"), levelDb(otdr::present(r.peakHeight)),
                           levelDb(otdr::present(r.lossBefore)), levelDb(otdr::present(r.lossAfter)),
                           slopePerKm(r.slopeBefore, record), slopePerKm(r.slopeAfter, record)});
    report.tables.push_back(result);
    const otdr::EventReasons reasons = otdr::eventReasons(record, event);
    noteAbsent(report, "splice loss", reasons.spliceLoss);
    noteAbsent(report, "reflectance", reasons.reflectance);
    noteAbsent(report, "peak height", reasons.peakHeight);
    noteAbsent(report, "loss of line 1", reasons.lossBefore);
    noteAbsent(report, "loss of line 2", reasons.lossAfter);

    const auto [low, high] = std::minmax_element(m.begin(), m.end());
    otdr::PlotScene scene{fmt::format("{}: event", command.file), {}, {}, {}, otdr::rangeAround(record, *low, *high)};
    otdr::addEventToScene(scene, record, event, "event", true);
    std::string note = fmt::format(
        "splice {}", otdr::present(r.spliceLoss) ? fmt::format("{:.3f} dB", r.spliceLoss / 1000.0) : "absent");
    if (const auto refl = otdr::present(r.reflectance)) note += fmt::format(", reflectance {:.2f} dB", -*refl / 1000.0);
    if (r.saturated) note += ", saturated";
    scene.notes.push_back({m[0], note});
    emit(report, command.output, record, scene);
    return 0;
}

int runOrl(const MarkerCommand& command) {
    otdr::TraceFile file = otdr::loadTraceFile(command.file);
    const TraceRecord& record = *file.trace.get();
    std::vector<std::int32_t> m = parseMarkers(command, record);
    std::sort(m.begin(), m.end());
    const otdr::ReturnLossMeasurement orl = otdr::measureReturnLoss(record, m[0], m[1]);

    Report report{"orl", command.file, {}, {}};
    report.tables.push_back(markerTable(record, m, {"near", "far"}));
    Table result{"return_loss",
                 "total return loss",
                 {{"return_loss", "return loss", "dB", 3}, {"saturation", "saturation", ""}},
                 {},
                 true};
    result.rows.push_back({returnLossDb(otdr::present(orl.returnLoss)), saturationStateText(orl.satState)});
    report.tables.push_back(result);
    noteAbsent(report, "return loss", otdr::returnLossReason(record, m[0], m[1], orl));

    otdr::PlotScene scene{fmt::format("{}: return loss", command.file),
                          {{m[0], "near"}, {m[1], "far"}},
                          {},
                          {},
                          otdr::rangeAround(record, m[0], m[1])};
    if (const auto value = otdr::present(orl.returnLoss))
        scene.notes.push_back({m[0] + (m[1] - m[0]) / 2, fmt::format("return loss {:.2f} dB", *value / 1000.0)});
    emit(report, command.output, record, scene);
    return 0;
}

int runSaturation(const std::string& path, const OutputOptions& output) {
    otdr::TraceFile file = otdr::loadTraceFile(path);
    const TraceRecord& record = *file.trace.get();
    const otdr::SaturationSummary saturation = otdr::summariseSaturation(record);

    Report report{"saturation", path, {}, {}};
    Table result{"saturation",
                 "receiver saturation",
                 {{"saturation_level", "saturation level", "dB", 3},
                  {"highest_level", "highest sample", "dB", 3},
                  {"gain_mode", "gain mode", ""},
                  {"calc_mode", "calculation mode", ""},
                  {"marked_samples", "samples marked saturated", ""}},
                 {},
                 true};
    result.rows.push_back({levelDb(saturation.level), levelDb(std::int32_t{saturation.highestLevel}),
                           std::int64_t{record.gainMode}, std::int64_t{record.calcMode}, saturation.markedSamples});
    report.tables.push_back(result);
    if (record.gainMode != 0 && record.calcMode == 1)
        report.notes.push_back(
            "This trace marks its saturated samples in the linear array; the saturation tests read "
            "that mark, not the level.");
    emit(report, output, record, otdr::PlotScene{fmt::format("{}: saturation", path), {}, {}, {}, std::nullopt});
    return 0;
}

}  // namespace otdrmeas
