// One fibre's traces together: many files read in parallel, grouped by
// their evidence (or by hand), each group analysed from both ends and at
// every wavelength.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>

#include "commands/commands.h"
#include "link_report.h"
#include "marker_arguments.h"
#include "output_formats.h"
#include "parallel.h"
#include "progress.h"
#include "trace_paths.h"

namespace otdrmeas {
namespace {

using otdr::EndFibreSetting;

// "auto", "none", an event number (1-based), or a length in m or km.
EndFibreSetting endFibreSetting(const std::string& value, const char* option) {
    if (value.empty() || value == "auto") return {};
    if (value == "none") return {EndFibreSetting::How::none, 0.0, 0};
    double number = 0.0;
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    const auto [rest, error] = std::from_chars(begin, end, number);
    const std::string unit(rest, end);
    const bool parsed = error == std::errc{} && rest != begin && std::isfinite(number) && number >= 0.0;
    if (parsed && unit.empty() && number == std::floor(number) && number >= 1.0 && number <= 1e6)
        return {EndFibreSetting::How::event, 0.0, static_cast<std::size_t>(number)};
    if (parsed && (unit == "m" || unit == "km") && number <= 1e6)
        return {EndFibreSetting::How::length, unit == "km" ? number * 1000.0 : number, 0};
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

struct Analysed {
    otdr::FibreAnalysis analysis;
    const std::vector<otdr::FibreTrace>* traces = nullptr;
};

}  // namespace

int runLink(const LinkCommand& command) {
    const otdr::FibreOptions options = fibreOptions(command);
    const std::vector<std::string> files = filesOf(command);
    if (files.empty()) throw UsageError("no .sor files found");

    std::vector<Loaded> loaded(files.size());
    {
        ProgressBar progress(files.size());
        forEachParallel(files.size(), command.jobs, [&](std::size_t i) {
            try {
                loaded[i].trace = otdr::loadFibreTrace(files[i], command.analyse, command.line);
            } catch (const std::exception& error) {
                loaded[i].error = error.what();
            }
            progress.advance();
        });
    }
    Table unread{"unread", "files not read", {{"path", "file", ""}, {"error", "error", ""}}, {}, false};
    std::map<std::string, std::size_t> readAt;  // canonical path -> index among `files`
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (loaded[i].trace)
            readAt[canonical(files[i])] = i;
        else
            unread.rows.push_back({text(files[i]), text(loaded[i].error)});
    }

    // Pairs by hand first, each its own group; the rest by evidence.
    std::vector<otdr::FibreTrace> byHand, byEvidence;
    std::vector<otdr::TraceGroup> handGroups;
    std::vector<bool> paired(files.size());
    for (const auto& [near, far] : command.pairs) {
        const auto a = readAt.find(canonical(near)), b = readAt.find(canonical(far));
        if (a == readAt.end() || b == readAt.end()) continue;  // unread: said in its table
        if (a->second == b->second || paired[a->second] || paired[b->second])
            throw UsageError(fmt::format("--pair {} {}: a file goes in one pair only", near, far));
        paired[a->second] = paired[b->second] = true;
        byHand.push_back(std::move(*loaded[a->second].trace));
        byHand.push_back(std::move(*loaded[b->second].trace));
        handGroups.push_back(otdr::groupAsGiven(byHand, byHand.size() - 2, byHand.size() - 1));
    }
    for (std::size_t i = 0; i < files.size(); ++i)
        if (loaded[i].trace && !paired[i]) byEvidence.push_back(std::move(*loaded[i].trace));
    const otdr::Grouping grouping = otdr::groupTraces(byEvidence);

    std::vector<Analysed> analysed;
    for (const otdr::TraceGroup& group : handGroups)
        analysed.push_back({otdr::analyseFibre(byHand, group, options), &byHand});
    for (const otdr::TraceGroup& group : grouping.groups)
        analysed.push_back({otdr::analyseFibre(byEvidence, group, options), &byEvidence});
    Table alone = aloneTable();
    for (const otdr::LoneTrace& lone : grouping.alone) addAlone(alone, byEvidence[lone.trace].path, lone.why);

    if (!command.output.plotPath.empty()) {
        if (analysed.size() != 1)
            throw UsageError(fmt::format("--plot draws one fibre; the files form {} groups", analysed.size()));
        const Analysed& only = analysed.front();
        const otdr::FibreTrace& first = (*only.traces)[only.analysis.group.members.front().trace];
        const LinkPlot plot = linkPlot(*only.traces, only.analysis);
        drawPlot(first.record(), plot.scene, command.output.plotPath, plot.overlays);
    }

    std::vector<Report> reports;
    for (const Analysed& a : analysed) reports.push_back(linkReport(*a.traces, a.analysis));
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
