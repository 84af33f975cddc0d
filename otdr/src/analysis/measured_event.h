// A candidate as the classification hands it on: measured at its markers
// and named.
#pragma once

#include <cstdint>
#include <optional>

#include "analysis/candidate.h"
#include "otdr/analysis/event_analysis.h"

namespace otdr::analysis {

struct Event {
    Candidate candidate;
    EventMeasurement measured;
    AnalysedKind kind = AnalysedKind::loss;
    bool lineBefore = false;
};

// The event's splice loss, where it has a line before it.
inline std::optional<std::int32_t> lossOf(const Event& e) {
    if (!e.lineBefore) return std::nullopt;
    return present(e.measured.result.spliceLoss);
}

}  // namespace otdr::analysis
