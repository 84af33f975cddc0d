// The pages of a cable's PDF report: its summary, then each fibre's.
#pragma once

#include "otdr/report/cable_report.h"
#include "report/pdf_canvas.h"

namespace otdr::pdf {

void summaryPages(Canvas& canvas, const CableReport& report);
void splicePages(Canvas& canvas, const SpliceGrid& grid, const Limits& limits);
void fibrePages(Canvas& canvas, const ReportedFibre& fibre, const Limits& limits);

// The footer of a report's pages: the limits judged by.
std::string limitsFooter(const Limits& limits);

}  // namespace otdr::pdf
