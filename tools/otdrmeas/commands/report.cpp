// A cable's acceptance report: its traces judged against limits, as a PDF
// and as data; with --link each fibre's traces together, and the splice
// report.
#include <fmt/format.h>

#include <iostream>

#include "commands/commands.h"
#include "limits_argument.h"
#include "linked_files.h"
#include "marker_arguments.h"
#include "otdr/report/pdf_report.h"
#include "progress.h"
#include "trace_paths.h"
#include "verdict_tables.h"

namespace otdrmeas {
namespace {

bool endsWith(const std::string& path, const std::string& suffix) {
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

otdr::CableReport singleTraces(const ReportCommand& command, const otdr::Limits& limits) {
    if (!command.linked.pairs.empty()) throw UsageError("--pair needs --link");
    const std::vector<std::string> files = expandTracePaths(command.paths);
    if (files.empty()) throw UsageError("no .sor files found");
    ProgressBar progress(files.size());
    otdr::CableReportOptions options;
    options.source = command.linked.analyse ? otdr::EventSource::analysis : otdr::EventSource::table;
    options.jobs = command.linked.jobs;
    options.advanced = [&progress] { progress.advance(); };
    return otdr::reportCable(files, limits, options);
}

}  // namespace

int runReport(const ReportCommand& command) {
    if (!command.pdfPath.empty() && !endsWith(command.pdfPath, ".pdf"))
        throw UsageError(fmt::format("-o '{}': the report is a PDF, OUT.pdf", command.pdfPath));
    const otdr::Limits limits = limitsFor(command.limits);
    const otdr::CableReport report = command.link ? reportLinked(command.paths, command.linked, command.closures, limits)
                                                  : singleTraces(command, limits);
    for (const otdr::UnreadFile& u : report.unreadable) std::cerr << "otdrmeas: " << u.error << '\n';
    if (!command.pdfPath.empty()) {
        ProgressBar progress(report.groups.size() + report.fibres.size(), "fibres drawn");
        otdr::writePdfReport(report, command.pdfPath, [&progress] { progress.advance(); });
    }

    // People read the cable's sum; programs get every fibre's verdicts too.
    std::vector<Report> fibres;
    if (command.output.format != OutputFormat::table) {
        for (const otdr::ReportedGroup& group : report.groups) fibres.push_back(groupReport(report.traces, group));
        for (const otdr::ReportedFibre& fibre : report.fibres) fibres.push_back(fibreReport(fibre.acceptance));
    }
    Report summary = cableSummaryReport(report);
    if (command.output.format == OutputFormat::table)  // every cell of the splice report is in --json and --csv
        std::erase_if(summary.tables, [](const Table& t) { return t.name == "splices"; });
    writeReports(std::cout, command.output.format, fibres, &summary);
    return report.unreadable.empty() ? 0 : 1;
}

}  // namespace otdrmeas
