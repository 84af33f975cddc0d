// The automatic event analysis of many files in parallel, each beside its
// own event table, and a file rewritten with the analysis as its table.
#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iostream>

#include "analysis_report.h"
#include "commands/commands.h"
#include "limits_argument.h"
#include "marker_arguments.h"
#include "otdr/acceptance/trace_acceptance.h"
#include "otdr/analysis/analysed_key_events.h"
#include "otdr/report/parallel.h"
#include "otdr/trace/trace_file.h"
#include "progress.h"
#include "trace_paths.h"
#include "verdict_tables.h"

namespace otdrmeas {
namespace {

struct Outcome {
    std::string path;
    std::optional<AnalysisReport> report;
    std::string error;
};

// The verdict columns of the detected events, the outcome and every
// verdict, where limits are given.
void addVerdicts(AnalysisReport& report, const otdr::TraceFile& file, const otdr::Limits& limits) {
    const otdr::TraceAcceptance accepted = otdr::acceptMeasured(
        file, otdr::FileComparison{otdr::comparedEvents(report.analysis), report.analysis.link, {}, {}}, true, limits);
    addVerdictColumns(report.report.tables.front(), accepted.verdicts);
    report.report.tables.push_back(acceptanceTable(accepted.verdicts, limits));
    report.report.tables.push_back(verdictTable(accepted.verdicts));
}

Outcome analysePath(const std::string& path, const std::string& thresholds, const std::optional<otdr::Limits>& limits) {
    Outcome outcome{path, std::nullopt, {}};
    try {
        const otdr::TraceFile file = otdr::loadTraceFile(path);
        outcome.report = analysisReport(file, thresholds);
        if (limits) addVerdicts(*outcome.report, file, *limits);
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    return outcome;
}

Report summaryReport(const std::vector<Outcome>& outcomes) {
    std::int64_t analysed = 0, detected = 0, found = 0, within = 0, missed = 0, below = 0, byHand = 0, extra = 0;
    Table errors{"errors", "files not analysed", {{"file", "file", ""}, {"error", "error", ""}}, {}, false};
    for (const Outcome& o : outcomes) {
        if (!o.report) {
            errors.rows.push_back({text(o.path), text(o.error)});
            continue;
        }
        ++analysed;
        detected += static_cast<std::int64_t>(o.report->analysis.events.size());
        found += static_cast<std::int64_t>(o.report->comparison.found);
        within += static_cast<std::int64_t>(o.report->comparison.foundWithinTwoSamples);
        missed += static_cast<std::int64_t>(o.report->comparison.missed);
        below += static_cast<std::int64_t>(o.report->comparison.belowThresholds);
        byHand += static_cast<std::int64_t>(o.report->comparison.addedByHand);
        extra += static_cast<std::int64_t>(o.report->comparison.extra);
    }
    Table summary{"summary",
                  "summary",
                  {{"files", "files", ""},
                   {"analysed", "analysed", ""},
                   {"failed", "failed", ""},
                   {"detected", "detected events", ""},
                   {"found", "file events found", ""},
                   {"found_within_2_samples", "found within 2 samples", ""},
                   {"missed", "file events missed", ""},
                   {"below_thresholds", "file events below the file's thresholds", ""},
                   {"added_by_hand", "file events added by hand", ""},
                   {"extra", "detected events not in the files", ""}},
                  {},
                  true};
    summary.rows.push_back({static_cast<std::int64_t>(outcomes.size()), analysed,
                            static_cast<std::int64_t>(outcomes.size()) - analysed, detected, found, within, missed,
                            below, byHand, extra});
    Report report{"summary", "", {summary}, {}};
    if (!errors.rows.empty()) report.tables.push_back(errors);
    return report;
}

void writeAnalysedFile(const AnalyseCommand& command, const std::string& path) {
    const otdr::TraceFile file = otdr::loadTraceFile(path);
    const otdr::TraceAnalysis analysis = otdr::analyseTrace(file, thresholdsFor(file.file, command.thresholds));
    const sor::WriteResult written = sor::writeSor(otdr::withAnalysedEvents(file.file, analysis));
    if (!written.ok) throw otdr::FileError(fmt::format("cannot write {}: {}", command.writePath, written.error));
    std::ofstream out(command.writePath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(written.bytes.data()), static_cast<std::streamsize>(written.bytes.size()));
    out.close();
    if (!out) throw otdr::FileError(fmt::format("cannot write {}", command.writePath));
}

}  // namespace

int runAnalyse(const AnalyseCommand& command) {
    thresholdsFor(sor::SorFile{}, command.thresholds);  // a malformed override is a usage error, before any work
    const std::optional<otdr::Limits> limits =
        command.limits.empty() ? std::nullopt : std::optional(limitsFor(command.limits));
    const std::vector<std::string> files = expandTracePaths(command.paths);
    if (files.empty()) throw UsageError("no .sor files found");
    const bool single = files.size() == 1;
    if (!command.output.plotPath.empty() && !single)
        throw UsageError("--plot draws one file; give a single file with it");
    if (!command.writePath.empty() && !single)
        throw UsageError("--write rewrites one file; give a single file with it");
    if (!command.writePath.empty()) writeAnalysedFile(command, files.front());

    std::vector<Outcome> outcomes(files.size());
    {
        ProgressBar progress(files.size());
        otdr::forEachParallel(files.size(), command.jobs, [&](std::size_t i) {
            outcomes[i] = analysePath(files[i], command.thresholds, limits);
            progress.advance();
        });
    }
    std::vector<Report> reports;
    for (const Outcome& o : outcomes) {
        if (o.report)
            reports.push_back(o.report->report);
        else
            std::cerr << "otdrmeas: " << o.error << '\n';
    }
    if (!command.output.plotPath.empty() && outcomes.front().report) {
        const otdr::TraceFile file = otdr::loadTraceFile(files.front());
        otdr::drawPlot(*file.trace.get(), outcomes.front().report->scene, command.output.plotPath);
    }
    const Report summary = summaryReport(outcomes);
    writeReports(std::cout, command.output.format, reports, single ? nullptr : &summary);
    const bool all =
        std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.report.has_value(); });
    return all ? 0 : 1;
}

}  // namespace otdrmeas
