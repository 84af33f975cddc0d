// A cable's trace files loaded and judged in parallel, then summed.
#include "otdr/report/cable_report.h"

#include <optional>

#include "otdr/report/parallel.h"

namespace otdr {

CableReport reportCable(const std::vector<std::string>& files, const Limits& limits,
                        const CableReportOptions& options) {
    std::vector<std::optional<ReportedFibre>> judged(files.size());
    std::vector<std::string> errors(files.size());
    forEachParallel(files.size(), options.jobs, [&](std::size_t i) {
        try {
            TraceFile file = loadTraceFile(files[i], Retention::recordOnly);
            TraceAcceptance acceptance = acceptTrace(file, limits, options.source, options.line);
            judged[i] = ReportedFibre{std::move(file), std::move(acceptance)};
        } catch (const std::exception& error) {
            errors[i] = error.what();
        }
        if (options.advanced) options.advanced();
    });

    CableReport report;
    report.limits = limits;
    std::vector<FibreSummary> rows;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!judged[i]) {
            report.unreadable.push_back({files[i], errors[i]});
            continue;
        }
        const TraceAcceptance& a = judged[i]->acceptance;
        rows.push_back(fibreSummary(a.path, fibreName(a.header, a.path), a.verdicts));
        report.fibres.push_back(std::move(*judged[i]));
    }
    report.summary = summariseCable(std::move(rows), report.unreadable.size());
    return report;
}

}  // namespace otdr
