// The automatic event analysis of many files in parallel, each beside its
// own event table, and a file rewritten with the analysis as its table.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <map>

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
    addVerdictColumns(tableNamed(report.report, "analysis"), accepted.verdicts);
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

// The scorecard over every file and per maker family (in the order of
// their names, the same family however its fields' letters are cased),
// beside how many files were read and what was detected. Counted as
// otdr::scoreAnalysis counts (a table's heading names its columns
// briefly: "required" instrument events, "extra" detected events before
// the instrument's end, "past its end" those after it, "ends within"
// tolerance).
Report summaryReport(const std::vector<Outcome>& outcomes) {
    std::int64_t analysed = 0, detected = 0;
    otdr::AnalysisScore total;
    std::map<std::string, std::pair<std::string, otdr::AnalysisScore>> byFamily;
    Table errors{"errors", "files not analysed", {{"file", "file", ""}, {"error", "error", ""}}, {}, false};
    for (const Outcome& o : outcomes) {
        if (!o.report) {
            errors.rows.push_back({text(o.path), text(o.error)});
            continue;
        }
        ++analysed;
        detected += static_cast<std::int64_t>(o.report->analysis.events.size());
        const otdr::AnalysisScore& score = o.report->score.score;
        if (score.files == 0) continue;
        total += score;
        std::string key = o.report->family;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        byFamily.try_emplace(key, o.report->family, otdr::AnalysisScore{}).first->second.second += score;
    }
    Table summary = scoreTable("summary", "summary", {{"", total}});
    summary.columns.insert(summary.columns.begin(), {{"files", "files", ""},
                                                     {"analysed", "analysed", ""},
                                                     {"failed", "failed", ""},
                                                     {"detected", "detected events", ""}});
    const auto files = static_cast<std::int64_t>(outcomes.size());
    summary.rows.front().insert(summary.rows.front().begin(), {files, analysed, files - analysed, detected});
    std::vector<std::pair<std::string, otdr::AnalysisScore>> families;
    for (const auto& entry : byFamily) families.push_back(entry.second);
    families.emplace_back("all", total);
    Report report{
        "summary", "", {summary, scoreTable("families", "by maker family (supplier / module)", families)}, {}};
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
