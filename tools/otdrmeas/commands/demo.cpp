// The built-in demonstration: a simulated link written as a trace file,
// read back and measured, every result beside the truth.
#include <fmt/format.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "commands/commands.h"
#include "commands/emit.h"
#include "event_report.h"
#include "otdr/simulate/simulated_file.h"
#include "otdr/trace/positions.h"

namespace otdrmeas {
namespace {

std::optional<double> errorOf(std::optional<std::int32_t> measured, std::optional<double> truth, double scale) {
    if (!measured || !truth) return std::nullopt;
    return *measured * scale - *truth;
}

Table eventTruthTable(const otdr::SimulatedLink& link, const std::vector<otdr::ComparedEvent>& events) {
    Table table{"events",
                "events: measured at the file's markers, and the truth",
                {{"number", "no", ""},
                 {"kind", "kind", ""},
                 {"position", "position", "m", 1},
                 {"splice_loss", "loss", "dB", 3},
                 {"true_loss", "true loss", "dB", 3},
                 {"loss_error", "error", "dB", 3},
                 {"reflectance", "reflectance", "dB", 2},
                 {"true_reflectance", "true refl", "dB", 2},
                 {"reflectance_error", "error", "dB", 2},
                 {"saturated", "saturated", ""},
                 {"true_saturated", "true sat", ""}},
                {},
                false};
    for (std::size_t k = 0; k < events.size() && k < link.events.size(); ++k) {
        const otdr::ComparedEvent& event = events[k];
        const otdr::LinkEvent& truth = link.events[k];
        const bool end = truth.kind == otdr::EventKind::fibreEnd;
        const std::optional<double> trueLoss = end ? std::nullopt : std::optional<double>(truth.lossDb);
        const std::optional<double> trueReflectance =
            truth.reflectanceDb ? std::optional<double>(-*truth.reflectanceDb) : std::nullopt;
        const std::optional<std::int32_t> reflectance = event.reflectance();
        table.rows.push_back(
            {std::int64_t{event.file.number}, text(otdr::eventKindName(truth.kind)), truth.positionM,
             levelDb(event.spliceLoss()), number(trueLoss), number(errorOf(event.spliceLoss(), trueLoss, 0.001)),
             reflectanceDb(reflectance), number(trueReflectance),
             event.measured.result.saturated ? Cell{} : number(errorOf(reflectance, trueReflectance, -0.001)),
             text(event.measured.result.saturated ? "yes" : "no"), text(event.file.saturated ? "yes" : "no")});
    }
    return table;
}

// The fibre between neighbouring events, clear of each event's dead zone.
Table sectionTruthTable(const otdr::SimulatedLink& link, const TraceRecord& record) {
    Table table{"sections",
                "fibre sections: attenuation and section loss (least squares), and the truth",
                {{"from", "from", "m", 1},
                 {"to", "to", "m", 1},
                 {"attenuation", "attenuation", "dB/km", 4},
                 {"true_attenuation", "true", "dB/km", 4},
                 {"attenuation_error", "error", "dB/km", 4},
                 {"loss", "loss", "dB", 3},
                 {"true_section_loss", "true", "dB", 3},
                 {"section_loss_error", "error", "dB", 3}},
                {},
                false};
    const double spacingM = record.sampleSpacing / 100.0;
    const double deadZoneM = 2.0 * otdr::pulseLengthM(link.model.pulseNs) + 5.0 * spacingM;
    double fromM = 0.0;
    for (const otdr::LinkEvent& event : link.events) {
        const double toM = event.positionM - 3.0 * spacingM;
        const std::int32_t near =
            otdr::positionOfIndex(record, otdr::indexOfPosition(record, otdr::positionOfMetres(fromM)));
        const std::int32_t far =
            otdr::positionOfIndex(record, otdr::indexOfPosition(record, otdr::positionOfMetres(toM)));
        const otdr::SectionMeasurement section = otdr::measureSection(record, near, far, otdr::LineKind::leastSquares);
        const std::optional<std::int32_t> loss = otdr::sectionLoss(record, near, far, otdr::LineKind::leastSquares);
        const double trueLoss = link.model.attenuationDbPerKm * (far - near) / 100000.0;
        table.rows.push_back(
            {otdr::positionToMetres(near), otdr::positionToMetres(far),
             perKmDb(otdr::present(section.result.lossPerKm)), link.model.attenuationDbPerKm,
             number(errorOf(otdr::present(section.result.lossPerKm), link.model.attenuationDbPerKm, 0.001)),
             levelDb(loss), trueLoss, number(errorOf(loss, trueLoss, 0.001))});
        fromM = event.positionM + deadZoneM;
    }
    return table;
}

Table linkTruthTable(otdr::SimulatedLink& link, const sor::MappedTrace& trace) {
    const TraceRecord& record = *trace.get();
    const otdr::ReturnLossMeasurement orl = otdr::measureReturnLoss(record, trace.orlMarkers[0], trace.orlMarkers[1]);
    const double trueOrl =
        link.trueReturnLossDb(otdr::positionToMetres(trace.orlMarkers[0]), otdr::positionToMetres(trace.orlMarkers[1]));
    Table table{"link",
                "link",
                {{"orl_from", "return loss from", "m", 2},
                 {"orl_to", "return loss to", "m", 2},
                 {"orl", "return loss", "dB", 3},
                 {"true_orl", "true return loss", "dB", 3},
                 {"orl_error", "return loss error", "dB", 3},
                 {"saturation_level", "receiver saturation level", "dB", 3},
                 {"clip_level", "receiver full scale", "dB", 3}},
                {},
                true};
    table.rows.push_back({metres(trace.orlMarkers[0]), metres(trace.orlMarkers[1]),
                          returnLossDb(otdr::present(orl.returnLoss)), trueOrl,
                          number(errorOf(otdr::present(orl.returnLoss), trueOrl, 0.001)),
                          levelDb(otdr::saturationLevel(link.trace.get())), otdr::clipLevelDb()});
    return table;
}

std::string demoFilePath(const DemoCommand& command) {
    if (!command.keepPath.empty()) return command.keepPath;
    return (std::filesystem::temp_directory_path() / fmt::format("otdrmeas-demo-{}.sor", getpid())).string();
}

}  // namespace

int runDemo(const DemoCommand& command) {
    otdr::SimulatedLink link = otdr::simulateLink(otdr::demoLinkModel());
    const std::string path = demoFilePath(command);
    otdr::writeSimulatedSor(link, path);
    const otdr::TraceFile file = otdr::loadTraceFile(path);
    if (command.keepPath.empty()) std::filesystem::remove(path);

    EventReport measured = eventReport(file, otdr::LineKind::leastSquares);
    const TraceRecord& record = *file.trace.get();
    Report report{"demo", "", {}, {}};
    report.tables.push_back(eventTruthTable(link, measured.comparison.events));
    report.tables.push_back(sectionTruthTable(link, record));
    report.tables.push_back(linkTruthTable(link, file.trace));
    report.notes = {
        fmt::format(
            "A simulated {:.0f} km link ({} ns pulse, {:.2f} m spacing, {:.2f} dB/km, receiver noise at {:.1f} dB)",
            link.model.fibreEndM / 1000.0, link.model.pulseNs, link.model.spacingM, link.model.attenuationDbPerKm,
            link.model.noiseLevelDb),
        fmt::format("was written as a trace file{}, read back, and measured at the file's own markers.",
                    command.keepPath.empty() ? "" : fmt::format(" ({})", path)),
        "The fibre end's reflection saturates the receiver: its reflectance is only a bound, and its loss has no "
        "meaning.",
    };
    measured.scene.title = "otdrmeas demo: a simulated link, measured at the file's markers";
    emit(report, command.output, record, measured.scene);
    return 0;
}

}  // namespace otdrmeas
