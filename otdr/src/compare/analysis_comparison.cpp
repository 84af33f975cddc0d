// Pairing analysed events with the file's by position.
#include "otdr/compare/analysis_comparison.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "otdr/trace/positions.h"

namespace otdr {
namespace {

// Why a file event unpaired need not have been found, from its own values.
std::optional<MatchStatus> excused(const sor::MappedEvent& event, const std::string& code,
                                   const AnalysisThresholds& t) {
    if (code.size() > 1 && (code[1] == 'A' || code[1] == 'M')) return MatchStatus::addedByHand;
    if (event.endOfFibre) return std::nullopt;
    const bool smallLoss = !event.loss || std::abs(*event.loss) < t.spliceLoss;
    const bool weak = !event.reflective || (event.reflectance && *event.reflectance > t.reflectance);
    if (smallLoss && weak) return MatchStatus::belowThresholds;
    return std::nullopt;
}

std::optional<std::int32_t> difference(std::optional<std::int32_t> analysed, std::optional<std::int32_t> file) {
    if (!analysed || !file) return std::nullopt;
    return *analysed - *file;
}

}  // namespace

const char* matchStatusName(MatchStatus status) {
    switch (status) {
        case MatchStatus::found: return "found";
        case MatchStatus::missed: return "missed";
        case MatchStatus::belowThresholds: return "below the file's thresholds";
        case MatchStatus::addedByHand: return "added by hand";
        case MatchStatus::extra: return "extra";
    }
    return "";
}

AnalysisComparison compareAnalysis(const TraceAnalysis& analysis, const TraceFile& traceFile,
                                   std::int64_t toleranceSamples) {
    const sor::MappedTrace& trace = traceFile.trace;
    const TraceRecord& record = *trace.get();
    AnalysisComparison out;
    std::vector<bool> taken(analysis.events.size(), false);
    // Nearest pairs first, so that one analysed event never serves two.
    struct Pair {
        std::int64_t distance;
        std::size_t file, analysed;
    };
    std::vector<Pair> pairs;
    for (std::size_t f = 0; f < trace.events.size(); ++f) {
        const std::int64_t fileIndex = indexOfPosition(record, trace.events[f].position);
        for (std::size_t a = 0; a < analysis.events.size(); ++a) {
            const std::int64_t d = std::llabs(analysis.events[a].index - fileIndex);
            if (d <= toleranceSamples) pairs.push_back({d, f, a});
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.distance < y.distance; });
    std::vector<std::optional<std::size_t>> matchOf(trace.events.size());
    for (const Pair& p : pairs)
        if (!matchOf[p.file] && !taken[p.analysed]) {
            matchOf[p.file] = p.analysed;
            taken[p.analysed] = true;
        }
    for (std::size_t f = 0; f < trace.events.size(); ++f) {
        const sor::MappedEvent& file = trace.events[f];
        EventMatch m;
        m.fileEvent = f;
        if (!matchOf[f]) {
            const bool coded = traceFile.file.keyEvents && f < traceFile.file.keyEvents->events.size();
            m.status =
                excused(file, coded ? traceFile.file.keyEvents->events[f].code : std::string(), analysis.thresholds)
                    .value_or(MatchStatus::missed);
            ++(m.status == MatchStatus::missed        ? out.missed
               : m.status == MatchStatus::addedByHand ? out.addedByHand
                                                      : out.belowThresholds);
            out.matches.push_back(m);
            continue;
        }
        const AnalysedEvent& a = analysis.events[*matchOf[f]];
        m.analysedEvent = matchOf[f];
        m.indexDifference = a.index - indexOfPosition(record, file.position);
        m.positionDifference = a.position - file.position;
        if (!file.endOfFibre) m.lossDifference = difference(a.spliceLoss, file.loss);
        if (file.reflective && !file.saturated && !a.saturated)
            m.reflectanceDifference = difference(a.reflectance, file.reflectance);
        ++out.found;
        if (std::llabs(*m.indexDifference) <= 2) ++out.foundWithinTwoSamples;
        out.matches.push_back(m);
    }
    for (std::size_t a = 0; a < analysis.events.size(); ++a) {
        if (taken[a]) continue;
        EventMatch m;
        m.status = MatchStatus::extra;
        m.analysedEvent = a;
        ++out.extra;
        out.matches.push_back(m);
    }
    const auto positionOf = [&](const EventMatch& m) {
        return m.fileEvent ? trace.events[*m.fileEvent].position : analysis.events[*m.analysedEvent].position;
    };
    std::stable_sort(out.matches.begin(), out.matches.end(),
                     [&](const EventMatch& x, const EventMatch& y) { return positionOf(x) < positionOf(y); });
    return out;
}

}  // namespace otdr
