// Every event of many files measured in parallel, beside the instruments' values.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <iostream>

#include "commands/commands.h"
#include "commands/emit.h"
#include "event_report.h"
#include "limits_argument.h"
#include "marker_arguments.h"
#include "otdr/acceptance/trace_acceptance.h"
#include "otdr/report/parallel.h"
#include "otdr/trace/positions.h"
#include "output_formats.h"
#include "progress.h"
#include "trace_paths.h"
#include "verdict_tables.h"

namespace otdrmeas {
namespace {

// A file measured: its comparison for the summary and its report as it
// is printed, formatted by the thread that measured it.
struct Outcome {
    std::string path;
    std::optional<otdr::FileComparison> comparison;  // empty when the file could not be measured
    std::string text;
    std::string error;
    std::exception_ptr formatError;  // the report could not be formatted (JSON: a file name not in UTF-8)
};

// The file's own events, or the detected ones for a file without a table.
EventReport reportOf(const otdr::TraceFile& file, const EventsCommand& command) {
    return command.analyse && file.trace.events.empty() ? analysedEventReport(file, command.line)
                                                        : eventReport(file, command.line);
}

// The verdict columns, the outcome and every verdict, where limits are given.
void addVerdicts(EventReport& report, const otdr::TraceFile& file, const EventsCommand& command,
                 const otdr::Limits& limits) {
    const bool analysed = command.analyse && file.trace.events.empty();
    const otdr::TraceAcceptance accepted = otdr::acceptTrace(
        file, limits, analysed ? otdr::EventSource::analysis : otdr::EventSource::table, command.line);
    addVerdictColumns(tableNamed(report.report, "events"), accepted.verdicts);
    report.report.tables.push_back(acceptanceTable(accepted.verdicts, limits));
    report.report.tables.push_back(verdictTable(accepted.verdicts));
}

Outcome measurePath(const std::string& path, const EventsCommand& command, const std::optional<otdr::Limits>& limits) {
    Outcome outcome{path, std::nullopt, {}, {}, nullptr};
    try {
        const otdr::TraceFile file = otdr::loadTraceFile(path, otdr::Retention::recordOnly);
        EventReport report = reportOf(file, command);
        if (limits) addVerdicts(report, file, command, *limits);
        outcome.comparison = std::move(report.comparison);
        try {
            outcome.text = formatReport(command.output.format, report.report);
        } catch (const std::exception&) {
            outcome.formatError = std::current_exception();
        }
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    return outcome;
}

Report summaryReport(const std::vector<Outcome>& outcomes) {
    std::int64_t measured = 0, events = 0;
    std::optional<double> loss, reflectance;
    Table errors{"errors", "files not measured", {{"file", "file", ""}, {"error", "error", ""}}, {}, false};
    for (const Outcome& outcome : outcomes) {
        if (!outcome.comparison) {
            errors.rows.push_back({text(outcome.path), text(outcome.error)});
            continue;
        }
        ++measured;
        events += static_cast<std::int64_t>(outcome.comparison->events.size());
        for (auto [largest, value] : {std::pair{&loss, outcome.comparison->largestLossDifferenceDb},
                                      std::pair{&reflectance, outcome.comparison->largestReflectanceDifferenceDb}})
            if (value && (!*largest || std::abs(*value) > std::abs(**largest))) *largest = value;
    }
    Table summary{"summary",
                  "summary",
                  {{"files", "files", ""},
                   {"measured", "measured", ""},
                   {"failed", "failed", ""},
                   {"events", "events", ""},
                   {"largest_loss_difference", "largest loss difference", "dB", 3},
                   {"largest_reflectance_difference", "largest reflectance difference", "dB", 2}},
                  {},
                  true};
    summary.rows.push_back({static_cast<std::int64_t>(outcomes.size()), measured,
                            static_cast<std::int64_t>(outcomes.size()) - measured, events, number(loss),
                            number(reflectance)});
    Report report{"summary", "", {summary}, {}};
    if (!errors.rows.empty()) report.tables.push_back(errors);
    return report;
}

}  // namespace

int runEvents(const EventsCommand& command) {
    const std::optional<otdr::Limits> limits =
        command.limits.empty() ? std::nullopt : std::optional(limitsFor(command.limits));
    const std::vector<std::string> files = expandTracePaths(command.paths);
    if (files.empty()) throw UsageError("no .sor files found");
    if (!command.output.plotPath.empty() && files.size() != 1)
        throw UsageError("--plot draws one file; give a single file with it");

    std::vector<Outcome> outcomes(files.size());
    {
        ProgressBar progress(files.size());
        otdr::forEachParallel(files.size(), command.jobs, [&](std::size_t i) {
            outcomes[i] = measurePath(files[i], command, limits);
            progress.advance();
        });
    }

    std::vector<std::string> reports;
    for (Outcome& outcome : outcomes) {
        if (outcome.comparison)
            reports.push_back(std::move(outcome.text));
        else
            std::cerr << "otdrmeas: " << outcome.error << '\n';
    }
    // As when the whole output was formatted at once: nothing is printed.
    for (const Outcome& outcome : outcomes)
        if (outcome.formatError) std::rethrow_exception(outcome.formatError);
    if (!command.output.plotPath.empty() && outcomes.front().comparison) {
        const otdr::TraceFile file = otdr::loadTraceFile(files.front(), otdr::Retention::recordOnly);
        otdr::drawPlot(*file.trace.get(), reportOf(file, command).scene, command.output.plotPath);
    }
    const std::string summary = formatReport(command.output.format, summaryReport(outcomes));
    writeFormatted(std::cout, command.output.format, reports, files.size() > 1 ? &summary : nullptr);
    const bool allMeasured =
        std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.comparison.has_value(); });
    return allMeasured ? 0 : 1;
}

}  // namespace otdrmeas
