// A trace file's analysis at thresholds in dB, beside its own table, or as its table.
#include "otdr/analysis/trace_file_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace otdr {
namespace {

// The file's events and the analysed ones are the same within this many
// samples at least.
constexpr std::int64_t kMatchSamples = 2;

std::int64_t matchTolerance(const TraceRecord& record) {
    // pulseWidth ns is 10 * pulseWidth in 0.01 m of fibre there and back; half of it.
    const std::int64_t halfPulse = std::int64_t{std::max(record.pulseWidth, 0)} * 5 / std::max(record.sampleSpacing, 1);
    return std::max(kMatchSamples, halfPulse);
}

}  // namespace

std::optional<std::int32_t> thresholdUnits(double db) {
    const double magnitude = std::abs(db);
    // NaN fails both comparisons; 65.535 dB is the largest a file's 16-bit field holds.
    if (!(magnitude > 0.0 && magnitude <= 65.535)) return std::nullopt;
    return static_cast<std::int32_t>(std::lround(magnitude * 1000.0));
}

std::string describeThresholds(const AnalysisThresholds& t) {
    char text[96];
    std::snprintf(text, sizeof text, "%.3f dB, %.3f dB, %.3f dB", t.spliceLoss / 1000.0, -t.reflectance / 1000.0,
                  t.endOfFibre / 1000.0);
    return text;
}

FileAnalysis analyseFile(const TraceFile& file, const AnalysisThresholds& thresholds) {
    FileAnalysis out;
    out.analysis = analyseTrace(file, thresholds);
    if (!file.trace.events.empty())
        out.comparison = compareAnalysis(out.analysis, file, matchTolerance(*file.trace.get()));
    return out;
}

FileComparison measureAnalysedEvents(const TraceFile& file, LineKind line) {
    const TraceAnalysis analysis = analyseTrace(file, fileThresholds(file.file), line);
    FileComparison out;
    out.events = comparedEvents(analysis);
    out.link = analysis.link;
    return out;
}

const char* markerSourceName(const ComparedEvent& event, bool analysed) {
    if (analysed) return "analysis";
    return event.markersFromFile ? "file" : "rule";
}

}  // namespace otdr
