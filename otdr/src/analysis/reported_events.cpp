// The events as reported: each one's numbers from its measurement, echoes
// by their distances from the front panel.
#include "analysis/reported_events.h"

#include <algorithm>
#include <cmath>

#include "analysis/analysis_markers.h"
#include "analysis/echoes.h"

namespace otdr::analysis {
namespace {

AnalysedEvent analysed(const TraceRecord& record, const Event& e, LineKind line) {
    AnalysedEvent out;
    out.kind = e.kind;
    out.index = e.candidate.index;
    out.position = analysis::markerAt(record, e.candidate.index);
    const double uncertainty = e.candidate.uncertaintySamples * record.sampleSpacing;
    out.uncertainty = static_cast<std::int32_t>(std::clamp(std::ceil(uncertainty), 0.0, 2147483647.0));
    out.confidence = std::max(0.0, e.candidate.confidence);
    out.measured = e.measured;
    const bool reflective = e.candidate.shape == Shape::reflection;
    if (e.kind != AnalysedKind::fibreEnd && e.kind != AnalysedKind::pastEnd) out.spliceLoss = lossOf(e);
    if (reflective && e.lineBefore) out.reflectance = present(e.measured.result.reflectance);
    out.saturated = e.measured.result.saturated != 0;
    if (e.lineBefore)
        out.attenuationBefore =
            present(measureSection(record, e.measured.markers[1], e.measured.markers[2], line).result.lossPerKm);
    return out;
}

}  // namespace

ReportedEvents reportEvents(const NoiseModel& model, const Candidates& candidates, const std::vector<Event>& events,
                            const AnalysisThresholds& t, LineKind line) {
    const TraceRecord& record = model.record;
    ReportedEvents out;
    for (const Event& e : events) {
        // The link starts at position 0: what lies wholly before it (the
        // front panel, a launch fibre) is no event of it, though its dead
        // zone kept the lines off.
        if (e.candidate.top < model.startIndex && e.candidate.index < model.startIndex &&
            e.kind != AnalysedKind::fibreEnd)
            continue;
        if (e.kind == AnalysedKind::fibreEnd) out.fibreEnd = out.events.size();
        out.events.push_back(analysed(record, e, line));
    }
    // An echo's light bounces off the front panel, where the trace shows it,
    // else where the fibre starts; each of the three events placed on it
    // may be a sample off, and its rise in another event's tail more, so
    // within three samples or half a pulse.
    const std::int32_t echoOrigin =
        candidates.launchFoot ? markerAt(record, *candidates.launchFoot) : fibreStart(record);
    const double pulseSamples = std::max(record.pulseWidth, 0) * 10.0 / record.sampleSpacing;
    const auto echoTolerance = static_cast<std::int32_t>(std::max<std::int64_t>(
        3 * std::int64_t{record.sampleSpacing},
        std::llround(std::min(pulseSamples, static_cast<double>(model.view.count / 8)) / 2.0) * record.sampleSpacing));
    flagEchoes(out.events, echoOrigin, echoTolerance, t.spliceLoss);
    return out;
}

}  // namespace otdr::analysis
