// A cable's PDF report: its summary pages, its splice report, then a page
// for each fibre (those measured from both ends first).
#include "otdr/report/pdf_report.h"

#include "report/pdf_pages.h"

namespace otdr {

void writePdfReport(const CableReport& report, const std::string& path, const std::function<void()>& fibreDone) {
    pdf::Canvas canvas(path, "Acceptance report");
    pdf::summaryPages(canvas, report);
    for (const SpliceGrid& grid : report.splices) pdf::splicePages(canvas, grid, report.limits);
    for (const ReportedGroup& group : report.groups) {
        pdf::groupPages(canvas, report.traces, group, report.limits);
        if (fibreDone) fibreDone();
    }
    for (const ReportedFibre& fibre : report.fibres) {
        pdf::fibrePages(canvas, fibre, report.limits);
        if (fibreDone) fibreDone();
    }
    canvas.finish();
}

}  // namespace otdr
