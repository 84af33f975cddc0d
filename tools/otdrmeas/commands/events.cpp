// Every event of many files measured in parallel, beside the instruments' values.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "commands/commands.h"
#include "commands/emit.h"
#include "event_report.h"
#include "marker_arguments.h"
#include "otdr/positions.h"
#include "parallel.h"
#include "progress.h"

namespace otdrmeas {
namespace {

struct Outcome {
    std::string path;
    std::optional<EventReport> report;
    std::string error;
};

bool isTraceFile(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension == ".sor";
}

// Files as given, and the .sor files of each directory (recursively), sorted.
std::vector<std::string> expandPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        std::error_code error;
        if (!std::filesystem::is_directory(path, error)) {
            files.push_back(path);
            continue;
        }
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
            if (entry.is_regular_file(error) && isTraceFile(entry.path())) found.push_back(entry.path().string());
        if (error) throw otdr::FileError(fmt::format("cannot list {}: {}", path, error.message()));
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

Outcome measurePath(const std::string& path, otdr::LineKind line) {
    Outcome outcome{path, std::nullopt, {}};
    try {
        outcome.report = eventReport(otdr::loadTraceFile(path), line);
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
        if (!outcome.report) {
            errors.rows.push_back({text(outcome.path), text(outcome.error)});
            continue;
        }
        ++measured;
        events += static_cast<std::int64_t>(outcome.report->comparison.events.size());
        for (auto [largest, value] :
             {std::pair{&loss, outcome.report->comparison.largestLossDifferenceDb},
              std::pair{&reflectance, outcome.report->comparison.largestReflectanceDifferenceDb}})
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
    const std::vector<std::string> files = expandPaths(command.paths);
    if (files.empty()) throw UsageError("no .sor files found");
    if (!command.output.plotPath.empty() && files.size() != 1)
        throw UsageError("--plot draws one file; give a single file with it");

    std::vector<Outcome> outcomes(files.size());
    {
        ProgressBar progress(files.size());
        forEachParallel(files.size(), command.jobs, [&](std::size_t i) {
            outcomes[i] = measurePath(files[i], command.line);
            progress.advance();
        });
    }

    std::vector<Report> reports;
    for (const Outcome& outcome : outcomes) {
        if (outcome.report)
            reports.push_back(outcome.report->report);
        else
            std::cerr << "otdrmeas: " << outcome.error << '\n';
    }
    if (!command.output.plotPath.empty() && outcomes.front().report) {
        const otdr::TraceFile file = otdr::loadTraceFile(files.front());
        drawPlot(*file.trace.get(), outcomes.front().report->scene, command.output.plotPath);
    }
    const Report summary = summaryReport(outcomes);
    writeReports(std::cout, command.output.format, reports, files.size() > 1 ? &summary : nullptr);
    const bool allMeasured =
        std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.report.has_value(); });
    return allMeasured ? 0 : 1;
}

}  // namespace otdrmeas
