// Writing a simulated link as a trace file for users' own tests.
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <sstream>

#include "commands/commands.h"
#include "commands/emit.h"
#include "marker_arguments.h"
#include "otdr/simulate/fibre_link.h"
#include "otdr/simulate/simulated_file.h"
#include "otdr/trace/positions.h"

namespace otdrmeas {
namespace {

double parseNumber(const std::string& text, const std::string& spec) {
    double value = 0.0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || rest != text.data() + text.size() || !std::isfinite(value))
        throw UsageError(fmt::format("'{}' in '{}' is not a number", text, spec));
    return value;
}

// "3000", "3000m" or "3km", in metres.
double parseDistance(std::string text, const std::string& spec) {
    double scale = 1.0;
    if (text.size() > 2 && text.ends_with("km")) {
        scale = 1000.0;
        text.resize(text.size() - 2);
    } else if (text.size() > 1 && text.ends_with("m")) {
        text.resize(text.size() - 1);
    }
    return parseNumber(text, spec) * scale;
}

std::vector<std::string> fields(const std::string& spec) {
    std::vector<std::string> parts;
    std::istringstream in(spec);
    for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
    return parts;
}

otdr::LinkEvent parseEvent(const std::string& spec, otdr::EventKind kind) {
    const std::vector<std::string> parts = fields(spec);
    const std::size_t expected = kind == otdr::EventKind::connector ? 3 : 2;
    if (parts.size() != expected)
        throw UsageError(kind == otdr::EventKind::connector
                             ? fmt::format("connector '{}' must be POSITION:LOSS:REFLECTANCE, e.g. 7.5km:0.35:45", spec)
                             : fmt::format("splice '{}' must be POSITION:LOSS, e.g. 3000m:0.08", spec));
    otdr::LinkEvent event{kind, parseDistance(parts[0], spec), parseNumber(parts[1], spec), std::nullopt};
    if (kind == otdr::EventKind::connector) event.reflectanceDb = std::abs(parseNumber(parts[2], spec));
    return event;
}

Table truthTable(const otdr::SimulatedLink& link, bool inTheFile) {
    Table table{"events",
                inTheFile ? "the link's true events (written as the file's event table)"
                          : "the link's true events (the file has no event table)",
                {{"number", "no", ""},
                 {"kind", "kind", ""},
                 {"position", "position", "m", 1},
                 {"loss", "loss", "dB", 3},
                 {"reflectance", "reflectance", "dB", 2}},
                {},
                false};
    for (std::size_t k = 0; k < link.events.size(); ++k) {
        const otdr::LinkEvent& event = link.events[k];
        table.rows.push_back({static_cast<std::int64_t>(k + 1), text(otdr::eventKindName(event.kind)), event.positionM,
                              event.lossDb, event.reflectanceDb ? Cell{-*event.reflectanceDb} : Cell{}});
    }
    return table;
}

}  // namespace

int runSimulate(SimulateCommand command) {
    if (!command.splices.empty() || !command.connectors.empty()) {
        command.model.events.clear();
        for (const std::string& spec : command.splices)
            command.model.events.push_back(parseEvent(spec, otdr::EventKind::splice));
        for (const std::string& spec : command.connectors)
            command.model.events.push_back(parseEvent(spec, otdr::EventKind::connector));
    }
    otdr::SimulatedLink link = [&] {
        try {
            return otdr::simulateLink(command.farEnd ? otdr::fromFarEnd(command.model) : command.model);
        } catch (const std::invalid_argument& error) {
            throw UsageError(error.what());
        }
    }();
    otdr::FileConvention convention;
    convention.eventTable = !command.noEventTable;
    otdr::writeSimulatedSor(link, command.outputPath, convention);
    Report report{"simulate", command.outputPath, {truthTable(link, convention.eventTable)}, {}};
    report.notes.push_back(fmt::format("wrote {} samples to {}", link.trace.levels.size(), command.outputPath));
    otdr::PlotScene scene{fmt::format("{}: simulated link", command.outputPath), {}, {}, {}, std::nullopt};
    for (std::size_t k = 0; k < link.events.size(); ++k)
        scene.markers.push_back(
            {static_cast<std::int32_t>(std::lround(link.events[k].positionM * 100.0)), fmt::format("{}", k + 1)});
    emit(report, command.output, link.trace.get(), scene);
    return 0;
}

}  // namespace otdrmeas
