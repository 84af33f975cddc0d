// The drawing of a build without plots (MEASQELM_PLOTS=OFF): every other
// output of the tool is the same as a build with them.
#include <fmt/format.h>

#include "marker_arguments.h"
#include "plot.h"

namespace otdrmeas {

void drawPlot(const TraceRecord&, const PlotScene&, const std::string& path) {
    plotFormatOf(path);
    throw UsageError(fmt::format("cannot draw {}: this otdrmeas is built without plots", path));
}

}  // namespace otdrmeas
