// The drawing of a build without it (MEASQELM_PLOTS=OFF): every other
// result of the report library is the same as a build with it.
#include "otdr/report/font_caches.h"
#include "otdr/report/pdf_report.h"
#include "otdr/report/splice_report.h"
#include "otdr/report/trace_plot.h"

namespace otdr {
namespace {

[[noreturn]] void unavailable(const std::string& path) {
    throw DrawingUnavailable("cannot draw " + path + ": built without plots and PDF reports");
}

}  // namespace

void drawPlot(const TraceRecord&, const PlotScene&, const std::string& path, const PlotOverlays&) {
    if (!plotFormatOf(path)) throw std::invalid_argument("plot file '" + path + "' must end in .svg or .png");
    unavailable(path);
}

void writePdfReport(const CableReport&, const std::string& path, const std::function<void()>&) { unavailable(path); }

void writeSpliceWorkbook(const SpliceGrid&, const std::string& path, const std::string&) { unavailable(path); }

void releaseFontCaches() {}

}  // namespace otdr
