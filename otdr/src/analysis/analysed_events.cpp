// What the analysis hands its callers besides the events: their kinds'
// names and codes, the file's thresholds, the events as a measured table.
#include <algorithm>

#include "otdr/analysis/event_analysis.h"

namespace otdr {

const char* analysedKindName(AnalysedKind kind) {
    switch (kind) {
        case AnalysedKind::loss: return "loss";
        case AnalysedKind::gain: return "gain";
        case AnalysedKind::reflective: return "reflective";
        case AnalysedKind::fibreEnd: return "end";
        case AnalysedKind::echo: return "echo";
        case AnalysedKind::pastEnd: return "past end";
    }
    return "event";
}

AnalysisThresholds fileThresholds(const sor::SorFile& file) {
    AnalysisThresholds t;
    if (!file.fxd) return t;
    if (file.fxd->lossThreshold) t.spliceLoss = file.fxd->lossThreshold;
    if (file.fxd->reflectanceThreshold) t.reflectance = file.fxd->reflectanceThreshold;
    if (file.fxd->endOfFibreThreshold) t.endOfFibre = file.fxd->endOfFibreThreshold;
    return t;
}

std::string analysedEventCode(const AnalysedEvent& e) {
    std::string code = "0F9999";
    if (e.reflectance || e.kind == AnalysedKind::reflective || e.kind == AnalysedKind::echo ||
        e.kind == AnalysedKind::pastEnd)
        code[0] = e.saturated ? '2' : '1';
    if (e.kind == AnalysedKind::fibreEnd) code[1] = 'E';
    if (e.kind == AnalysedKind::pastEnd || e.kind == AnalysedKind::echo) code[1] = 'O';
    return code;
}

std::vector<ComparedEvent> comparedEvents(const TraceAnalysis& analysis) {
    std::vector<ComparedEvent> out;
    for (std::size_t k = 0; k < analysis.events.size(); ++k) {
        const AnalysedEvent& e = analysis.events[k];
        ComparedEvent c;
        c.code = analysedEventCode(e);
        c.file.number = static_cast<std::uint16_t>(std::min<std::size_t>(k + 1, 65535));
        c.file.position = e.position;
        c.file.index = static_cast<std::int32_t>(e.index);
        c.file.reflective = c.code[0] != '0';
        c.file.saturated = e.saturated;
        c.file.endOfFibre = e.kind == AnalysedKind::fibreEnd;
        c.fibreEnd = analysis.fibreEnd == k;
        c.pastEnd = analysis.fibreEnd && k > *analysis.fibreEnd;
        c.measured = e.measured;
        c.attenuationBefore = e.attenuationBefore;
        if (!c.hasLineBefore()) c.lossCaveats.push_back(Caveat::noLineBefore);
        out.push_back(c);
    }
    return out;
}

}  // namespace otdr
