// A candidate as the measurement stage hands it on: measured at its
// markers, named, with what the fibre end's rule read from it.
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
    std::int64_t lineBeforeFrom = 0;  // relative index of line 1's near end
    std::optional<double> fall;       // line 1 at the event less the median level after its dead zone
};

// The event's splice loss, where it has a line before it.
inline std::optional<std::int32_t> lossOf(const Event& e) {
    if (!e.lineBefore) return std::nullopt;
    return present(e.measured.result.spliceLoss);
}

}  // namespace otdr::analysis
