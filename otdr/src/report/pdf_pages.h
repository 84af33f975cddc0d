// The pages of a cable's PDF report: its summary, then each fibre's.
#pragma once

#include <span>

#include "otdr/report/cable_report.h"
#include "report/pdf_canvas.h"

namespace otdr::pdf {

void summaryPages(Canvas& canvas, const CableReport& report);
void splicePages(Canvas& canvas, const SpliceGrid& grid, const Limits& limits);
void fibrePages(Canvas& canvas, const ReportedFibre& fibre, const Limits& limits);
// A fibre measured from both ends: its traces in one plot, then at each
// wavelength its events (each end's loss beside the average), sections
// and link against the limits. `traces` are those its members index.
void groupPages(Canvas& canvas, std::span<const FibreTrace> traces, const ReportedGroup& group, const Limits& limits);

// The footer of a report's pages: the limits judged by.
std::string limitsFooter(const Limits& limits);

}  // namespace otdr::pdf
