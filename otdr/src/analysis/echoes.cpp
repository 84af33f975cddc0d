// Echo positions of the stronger reflectors before an event.
#include "analysis/echoes.h"

#include <algorithm>
#include <cstdlib>

namespace otdr::analysis {
namespace {

bool reflectsLight(const AnalysedEvent& e) {
    switch (e.kind) {
        case AnalysedKind::reflective:
        case AnalysedKind::pastEnd: return true;
        case AnalysedKind::fibreEnd: return e.reflectance.has_value() || e.saturated;
        default: return false;
    }
}

bool mayBeEcho(const AnalysedEvent& e, std::int32_t spliceLoss) {
    if (e.kind != AnalysedKind::reflective && e.kind != AnalysedKind::pastEnd) return false;
    return !e.spliceLoss || std::abs(*e.spliceLoss) < spliceLoss;
}

bool stronger(const AnalysedEvent& reflector, const AnalysedEvent& event) {
    if (!reflector.reflectance || reflector.saturated) return true;
    return !event.reflectance || *reflector.reflectance <= *event.reflectance;
}

}  // namespace

void flagEchoes(std::vector<AnalysedEvent>& events, std::int32_t origin, std::int32_t spacing,
                std::int32_t spliceLoss) {
    for (std::size_t e = 0; e < events.size(); ++e) {
        AnalysedEvent& event = events[e];
        if (!mayBeEcho(event, spliceLoss)) continue;
        std::vector<std::size_t> reflectors;
        for (std::size_t k = 0; k < e; ++k)
            if (reflectsLight(events[k]) && events[k].position > origin && stronger(events[k], event))
                reflectors.push_back(k);
        const std::int64_t distance = std::int64_t{event.position} - origin;
        const auto matches = [&](std::int64_t expected, const AnalysedEvent& a, const AnalysedEvent& b) {
            const std::int64_t tolerance = std::max<std::int64_t>(
                3 * std::int64_t{spacing}, 2 * (std::int64_t{a.uncertainty} + b.uncertainty + event.uncertainty));
            return std::abs(distance - expected) <= tolerance;
        };
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < reflectors.size() && !found; ++i) {
            const AnalysedEvent& a = events[reflectors[i]];
            const std::int64_t da = std::int64_t{a.position} - origin;
            if (matches(2 * da, a, a) || matches(3 * da, a, a)) found = reflectors[i];
            for (std::size_t j = i + 1; j < reflectors.size() && !found; ++j) {
                const AnalysedEvent& b = events[reflectors[j]];
                const std::int64_t db = std::int64_t{b.position} - origin;
                if (matches(da + db, a, b) || matches(2 * db - da, a, b)) found = reflectors[j];
            }
        }
        if (found) {
            event.kind = AnalysedKind::echo;
            event.echoOf = found;
            event.spliceLoss.reset();
        }
    }
}

}  // namespace otdr::analysis
