// Printing a command's report and drawing its plot.
#pragma once

#include "commands/commands.h"
#include "otdr/report/trace_plot.h"
#include "report.h"

namespace otdrmeas {

// The report on stdout in the chosen format, and the plot when asked for.
void emit(const Report& report, const OutputOptions& output, const TraceRecord& record, const otdr::PlotScene& scene);

std::string lineKindName(otdr::LineKind line);

}  // namespace otdrmeas
