// The analysis's last stage: the classified events as the analysis reports
// them, positions and uncertainties on the record's axis, what lies wholly
// before the fibre's start left out, echoes flagged.
// Assumes echoes count from the front panel where the trace shows it
// (DESIGN.md: launch leads before position 0).
#pragma once

#include <optional>
#include <vector>

#include "analysis/candidates.h"
#include "analysis/measured_event.h"

namespace otdr::analysis {

struct ReportedEvents {
    std::vector<AnalysedEvent> events;
    std::optional<std::size_t> fibreEnd;
};

ReportedEvents reportEvents(const NoiseModel& model, const Candidates& candidates, const std::vector<Event>& events,
                            const AnalysisThresholds& t, LineKind line);

}  // namespace otdr::analysis
