// One fibre's traces together: many files read in parallel, grouped by
// their evidence (or by hand), each group analysed from both ends and at
// every wavelength.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>

#include "commands/commands.h"
#include "link_report.h"
#include "marker_arguments.h"
#include "otdr/fibre/fibre_links.h"
#include "otdr/report/parallel.h"
#include "output_formats.h"
#include "progress.h"
#include "trace_paths.h"

namespace otdrmeas {
namespace {

otdr::EndFibreSetting endFibreSetting(const std::string& value, const char* option) {
    if (const auto setting = otdr::endFibreSettingOf(value)) return *setting;
    throw UsageError(
        fmt::format("{} '{}': give auto, none, an event number (3) or a length (1000m, 1km)", option, value));
}

otdr::FibreOptions fibreOptions(const LinkCommand& command) {
    if (!(std::isfinite(command.bendThresholdDb) && command.bendThresholdDb >= 0.0))
        throw UsageError(fmt::format("--bend-threshold {} is no loss in dB", command.bendThresholdDb));
    otdr::FibreOptions options;
    options.bendThresholdDb = command.bendThresholdDb;
    options.launch = endFibreSetting(command.launch, "--launch");
    options.receive = endFibreSetting(command.receive, "--receive");
    options.line = command.line;
    return options;
}

std::string canonical(const std::string& path) {
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

// Every file once: those the command line names (directories searched),
// then the paired ones not among them.
std::vector<std::string> filesOf(const LinkCommand& command) {
    std::vector<std::string> files = expandTracePaths(command.paths);
    for (const auto& [near, far] : command.pairs) files.insert(files.end(), {near, far});
    std::vector<std::string> once, seen;
    for (const std::string& file : files) {
        const std::string key = canonical(file);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        once.push_back(file);
    }
    return once;
}

struct Loaded {
    std::optional<otdr::FibreTrace> trace;
    std::string error;
};

}  // namespace

int runLink(const LinkCommand& command) {
    const otdr::FibreOptions options = fibreOptions(command);
    const std::vector<std::string> files = filesOf(command);
    if (files.empty()) throw UsageError("no .sor files found");

    std::vector<Loaded> loaded(files.size());
    {
        ProgressBar progress(files.size());
        otdr::forEachParallel(files.size(), command.jobs, [&](std::size_t i) {
            try {
                loaded[i].trace = otdr::loadFibreTrace(files[i], command.analyse, command.line);
            } catch (const std::exception& error) {
                loaded[i].error = error.what();
            }
            progress.advance();
        });
    }
    Table unread{"unread", "files not read", {{"path", "file", ""}, {"error", "error", ""}}, {}, false};
    std::vector<otdr::FibreTrace> traces;
    std::map<std::string, std::size_t> readAt;  // canonical path -> index among `traces`
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!loaded[i].trace) {
            unread.rows.push_back({text(files[i]), text(loaded[i].error)});
            continue;
        }
        readAt[canonical(files[i])] = traces.size();
        traces.push_back(std::move(*loaded[i].trace));
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<bool> paired(traces.size());
    for (const auto& [near, far] : command.pairs) {
        const auto a = readAt.find(canonical(near)), b = readAt.find(canonical(far));
        if (a == readAt.end() || b == readAt.end()) continue;  // unread: said in its table
        if (a->second == b->second || paired[a->second] || paired[b->second])
            throw UsageError(fmt::format("--pair {} {}: a file goes in one pair only", near, far));
        paired[a->second] = paired[b->second] = true;
        pairs.emplace_back(a->second, b->second);
    }
    const otdr::FibreLinks links = otdr::linkTraces(traces, pairs, options);
    Table alone = aloneTable();
    for (const otdr::LoneTrace& lone : links.alone) addAlone(alone, traces[lone.trace].path, lone.why);

    if (!command.output.plotPath.empty()) {
        if (links.fibres.size() != 1)
            throw UsageError(fmt::format("--plot draws one fibre; the files form {} groups", links.fibres.size()));
        const otdr::FibreAnalysis& only = links.fibres.front();
        const otdr::FibreTrace& first = traces[only.group.members.front().trace];
        const LinkPlot plot = linkPlot(traces, only);
        otdr::drawPlot(first.record(), plot.scene, command.output.plotPath, plot.overlays);
    }

    std::vector<Report> reports;
    for (const otdr::FibreAnalysis& fibre : links.fibres) reports.push_back(linkReport(traces, fibre));
    std::vector<Table> rest{alone};
    if (!unread.rows.empty()) rest.push_back(unread);
    switch (command.output.format) {
        case OutputFormat::json: writeJsonDocument(std::cout, "groups", reports, rest); break;
        case OutputFormat::csv:
        case OutputFormat::table: {
            reports.push_back(Report{"link", "", rest, {}});
            writeReports(std::cout, command.output.format, reports);
            break;
        }
    }
    return unread.rows.empty() ? 0 : 1;
}

}  // namespace otdrmeas
