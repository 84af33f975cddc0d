// Printing a command's report and drawing its plot.
#include "commands/emit.h"

#include <iostream>

namespace otdrmeas {

void emit(const Report& report, const OutputOptions& output, const TraceRecord& record, const otdr::PlotScene& scene) {
    if (!output.plotPath.empty()) otdr::drawPlot(record, scene, output.plotPath);
    writeReports(std::cout, output.format, {report});
}

std::string lineKindName(otdr::LineKind line) {
    return line == otdr::LineKind::leastSquares ? "least squares" : "two-point";
}

}  // namespace otdrmeas
