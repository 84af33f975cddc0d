// A fibre's traces read for the commands that take them together.
#include "linked_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>

#include "marker_arguments.h"
#include "progress.h"
#include "trace_paths.h"

namespace otdrmeas {
namespace {

otdr::EndFibreSetting endFibreSetting(const std::string& value, const char* option) {
    if (const auto setting = otdr::endFibreSettingOf(value)) return *setting;
    throw UsageError(
        fmt::format("{} '{}': give auto, none, an event number (3) or a length (1000m, 1km)", option, value));
}

std::string canonical(const std::string& path) {
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

}  // namespace

otdr::FibreOptions fibreOptionsOf(const LinkArguments& arguments) {
    if (!(std::isfinite(arguments.bendThresholdDb) && arguments.bendThresholdDb >= 0.0))
        throw UsageError(fmt::format("--bend-threshold {} is no loss in dB", arguments.bendThresholdDb));
    otdr::FibreOptions options;
    options.bendThresholdDb = arguments.bendThresholdDb;
    options.launch = endFibreSetting(arguments.launch, "--launch");
    options.receive = endFibreSetting(arguments.receive, "--receive");
    options.line = arguments.line;
    return options;
}

LinkedFiles loadLinkedFiles(const std::vector<std::string>& paths, const LinkArguments& arguments) {
    std::vector<std::string> files = expandTracePaths(paths);
    for (const auto& [near, far] : arguments.pairs) files.insert(files.end(), {near, far});
    std::vector<std::string> once, seen;
    for (const std::string& file : files) {
        const std::string key = canonical(file);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        once.push_back(file);
    }
    if (once.empty()) throw UsageError("no .sor files found");

    LinkedFiles out;
    {
        ProgressBar progress(once.size());
        otdr::CableReportOptions options;
        options.source = arguments.analyse ? otdr::EventSource::analysis : otdr::EventSource::table;
        options.line = arguments.line;
        options.jobs = arguments.jobs;
        options.advanced = [&progress] { progress.advance(); };
        out.loaded = otdr::loadFibreTraces(once, options);
    }
    std::map<std::string, std::size_t> readAt;  // canonical path -> index among the traces read
    for (std::size_t i = 0; i < out.loaded.paths.size(); ++i) readAt[canonical(out.loaded.paths[i])] = i;
    std::vector<bool> paired(out.loaded.traces.size());
    for (const auto& [near, far] : arguments.pairs) {
        const auto a = readAt.find(canonical(near)), b = readAt.find(canonical(far));
        if (a == readAt.end() || b == readAt.end()) continue;  // unread: listed with why
        if (a->second == b->second || paired[a->second] || paired[b->second])
            throw UsageError(fmt::format("--pair {} {}: a file goes in one pair only", near, far));
        paired[a->second] = paired[b->second] = true;
        out.pairs.emplace_back(a->second, b->second);
    }
    return out;
}

std::vector<std::int32_t> parseClosures(const std::vector<std::string>& entries) {
    std::vector<std::int32_t> positions;
    for (const std::string& entry : entries) {
        double number = 0.0;
        const char* end = entry.data() + entry.size();
        const auto [rest, error] = std::from_chars(entry.data(), end, number);
        const std::string unit(rest, end);
        const double metres = unit == "km" ? number * 1000.0 : unit == "m" ? number : -1.0;
        if (error != std::errc() || !std::isfinite(number) || metres < 0.0 || metres > 2e6)
            throw UsageError(fmt::format("--closures '{}': give each closure's distance from end A in m or km "
                                         "(5100m, 12.3km)",
                                         entry));
        positions.push_back(static_cast<std::int32_t>(std::lround(metres * 100.0)));
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

otdr::CableReport reportLinked(const std::vector<std::string>& paths, const LinkArguments& linked,
                               const std::vector<std::string>& closures, const otdr::Limits& limits) {
    otdr::LinkedCableOptions options;
    options.fibre = fibreOptionsOf(linked);
    options.closures.positions = parseClosures(closures);
    options.jobs = linked.jobs;
    LinkedFiles files = loadLinkedFiles(paths, linked);
    const std::size_t traces = files.loaded.traces.size();
    ProgressBar progress(traces / 2, "fibres analysed");
    options.advanced = [&progress] { progress.advance(); };
    return otdr::reportLinkedCable(std::move(files.loaded), files.pairs, limits, options);
}

}  // namespace otdrmeas
