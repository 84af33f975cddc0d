// A cable's acceptance report: its traces judged against limits, as a PDF and as data.
#include <fmt/format.h>

#include <iostream>

#include "commands/commands.h"
#include "limits_argument.h"
#include "marker_arguments.h"
#include "otdr/report/pdf_report.h"
#include "progress.h"
#include "trace_paths.h"
#include "verdict_tables.h"

namespace otdrmeas {
namespace {

bool endsWithPdf(const std::string& path) { return path.size() >= 4 && path.compare(path.size() - 4, 4, ".pdf") == 0; }

}  // namespace

int runReport(const ReportCommand& command) {
    if (!command.pdfPath.empty() && !endsWithPdf(command.pdfPath))
        throw UsageError(fmt::format("-o '{}': the report is a PDF, OUT.pdf", command.pdfPath));
    const otdr::Limits limits = limitsFor(command.limits);
    const std::vector<std::string> files = expandTracePaths(command.paths);
    if (files.empty()) throw UsageError("no .sor files found");

    otdr::CableReport report;
    {
        ProgressBar progress(files.size());
        otdr::CableReportOptions options;
        options.source = command.analyse ? otdr::EventSource::analysis : otdr::EventSource::table;
        options.jobs = command.jobs;
        options.advanced = [&progress] { progress.advance(); };
        report = otdr::reportCable(files, limits, options);
    }
    for (const otdr::UnreadFile& u : report.unreadable) std::cerr << "otdrmeas: " << u.error << '\n';
    if (!command.pdfPath.empty()) {
        ProgressBar progress(report.fibres.size(), "fibres drawn");
        otdr::writePdfReport(report, command.pdfPath, [&progress] { progress.advance(); });
    }

    // People read the cable's sum; programs get every fibre's verdicts too.
    std::vector<Report> fibres;
    if (command.output.format != OutputFormat::table)
        for (const otdr::ReportedFibre& fibre : report.fibres) fibres.push_back(fibreReport(fibre.acceptance));
    const Report summary = cableSummaryReport(report);
    writeReports(std::cout, command.output.format, fibres, &summary);
    return report.unreadable.empty() ? 0 : 1;
}

}  // namespace otdrmeas
