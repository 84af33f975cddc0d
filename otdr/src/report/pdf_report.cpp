// A cable's PDF report: its summary pages, then a page for each fibre.
#include "otdr/report/pdf_report.h"

#include "report/pdf_pages.h"

namespace otdr {

void writePdfReport(const CableReport& report, const std::string& path, const std::function<void()>& fibreDone) {
    pdf::Canvas canvas(path, "Acceptance report");
    pdf::summaryPages(canvas, report);
    if (report.splices) pdf::splicePages(canvas, *report.splices, report.limits);
    for (const ReportedFibre& fibre : report.fibres) {
        pdf::fibrePages(canvas, fibre, report.limits);
        if (fibreDone) fibreDone();
    }
    canvas.finish();
}

}  // namespace otdr
