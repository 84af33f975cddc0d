// A cable's PDF report: its summary pages, then a page for each fibre.
#include "otdr/report/pdf_report.h"

#include "report/pdf_pages.h"

namespace otdr {

void writePdfReport(const CableReport& report, const std::string& path) {
    pdf::Canvas canvas(path, "Acceptance report");
    pdf::summaryPages(canvas, report);
    for (const ReportedFibre& fibre : report.fibres) pdf::fibrePages(canvas, fibre, report.limits);
    canvas.finish();
}

}  // namespace otdr
