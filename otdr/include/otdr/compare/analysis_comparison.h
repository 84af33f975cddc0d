// A trace's analysed events set beside the file's own event table.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "otdr/analysis/event_analysis.h"
#include "otdr/trace/trace_file.h"
#include "sorfile/sor.h"

namespace otdr {

enum class MatchStatus {
    found,
    missed,
    // A file event the analysis need not find, as the file's own values
    // show: its loss and reflectance lie below the thresholds applied (a
    // non-reflective event whose loss is below the splice threshold, or a
    // reflection weaker than the reflectance threshold with such a loss),
    // or the file codes it added by hand ('A' or 'M' second).
    belowThresholds,
    addedByHand,
    extra,
};

// The status for reports: "found", "missed", "below the file's thresholds",
// "added by hand", "extra".
const char* matchStatusName(MatchStatus status);

// One row: a file event and the analysed event matched to it (found), a
// file event without one (missed), or an analysed event without a file
// event (extra).
struct EventMatch {
    MatchStatus status = MatchStatus::found;
    std::optional<std::size_t> fileEvent;               // index into MappedTrace::events
    std::optional<std::size_t> analysedEvent;           // index into TraceAnalysis::events
    std::optional<std::int64_t> indexDifference;        // analysed less file, samples
    std::optional<std::int32_t> positionDifference;     // analysed less file, 0.01 m
    std::optional<std::int32_t> lossDifference;         // analysed less file, level units, where both have a loss
    std::optional<std::int32_t> reflectanceDifference;  // analysed less file magnitude, dB10 units, where both
                                                        // have one and neither is saturated
};

struct AnalysisComparison {
    std::vector<EventMatch> matches;  // in position order
    std::size_t found = 0, missed = 0, extra = 0;
    std::size_t belowThresholds = 0, addedByHand = 0;  // file events neither found nor missed
    std::size_t foundWithinTwoSamples = 0;             // found with |indexDifference| <= 2
};

// compareAnalysis: each file event paired with the nearest analysed event no
// further than `toleranceSamples` from it and not nearer to another file
// event; the file's end event has no loss to compare. A file event left
// unpaired is missed unless the file's values say it lies below the
// analysis's thresholds or was added by hand (MatchStatus).
AnalysisComparison compareAnalysis(const TraceAnalysis& analysis, const TraceFile& file, std::int64_t toleranceSamples);

}  // namespace otdr
