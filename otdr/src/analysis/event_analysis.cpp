// The analysis, stage by stage: the noise model of the trace, the candidate
// events, their measurement and classification (the fibre end among
// them), the events as reported; then the link over them.
#include "otdr/analysis/event_analysis.h"

#include <algorithm>

#include "analysis/candidates.h"
#include "analysis/classification.h"
#include "analysis/fibre_end.h"
#include "analysis/noise_model.h"
#include "analysis/reported_events.h"
#include "otdr/trace/positions.h"

namespace otdr {
namespace {

AnalysisThresholds atLeastOne(AnalysisThresholds t) {
    t.spliceLoss = std::max(t.spliceLoss, 1);
    t.reflectance = std::max(t.reflectance, 1);
    t.endOfFibre = std::max(t.endOfFibre, 1);
    return t;
}

TraceAnalysis analyse(const TraceRecord& record, AnalysisThresholds thresholds, std::optional<std::int32_t> noiseFloor,
                      LineKind line, LinkTrace linkTrace) {
    TraceAnalysis analysis;
    analysis.thresholds = atLeastOne(thresholds);
    linkTrace.record = &record;
    if (record.sampleSpacing <= 0 || record.dataFlag == 0 || record.distEnd < record.distStart) return analysis;
    const std::int64_t count = std::min(lastIndex(record) + 1, analysis::LevelSums::kMaxSamples);
    if (count < 16) return analysis;
    const AnalysisThresholds& t = analysis.thresholds;

    const analysis::NoiseModel model(record, count, t, noiseFloor);
    const analysis::Candidates candidates = analysis::findCandidates(model, t);
    const analysis::FibreEnd end = analysis::findFibreEnd(model, candidates, t);
    const std::vector<analysis::Event> events = analysis::classify(model, candidates, end, t, line);
    analysis::ReportedEvents reported = analysis::reportEvents(model, candidates, events, t, line);

    analysis.events = std::move(reported.events);
    analysis.fibreEnd = reported.fibreEnd;
    analysis.link = summariseLink(linkTrace, comparedEvents(analysis));
    analysis.noiseLevelDb = model.levelNoise.at(model.startIndex) / 1000.0;
    return analysis;
}

}  // namespace

TraceAnalysis analyseTrace(const TraceRecord& record, AnalysisThresholds thresholds,
                           std::optional<std::int32_t> noiseFloor, LineKind line) {
    return analyse(record, thresholds, noiseFloor, line, LinkTrace{});
}

TraceAnalysis analyseTrace(const TraceFile& file, AnalysisThresholds thresholds, LineKind line) {
    return analyse(*file.trace.get(), thresholds, file.trace.noiseFloor, line, linkTraceOf(file));
}

}  // namespace otdr
