// Saturation level of the receiver, gain offset, and the saturation test.
#pragma once

#include <cstdint>
#include <optional>

#include "frame/markers.h"
#include "measqelm.h"

namespace meas {

// A saturation level in level units, unclamped; empty where a row has no
// accumulation count or the selected row lies outside the table, which the
// callers treat as a level never reached.
using SaturationLevel = std::optional<std::int32_t>;

// Gain offset of the trace's gain mode: 0, 10000 or 15000 level units.
std::uint16_t gainOffset(const TraceRecord& trace) noexcept;

// The form for gain mode 0; only the low 16 bits of `mode` count, and mode 4
// drops countC from the count and adds the row's levelOffset.
SaturationLevel saturationLevelFixed(std::uint32_t mode, const SegmentEntry& row) noexcept;

// The form for every other gain mode, with the shift linShift - scaleShift.
SaturationLevel saturationLevelShifted(const TraceRecord& trace, const SegmentEntry& row) noexcept;

// The saturation level that the saturation test and the event's saturated
// flag compare levels with, by gainMode and calcMode. Not called for the
// linear-array test.
SaturationLevel levelOfSaturationTest(const TraceRecord& trace) noexcept;

// True when gainMode and calcMode select the test of the saturation mark in
// the linear array instead of a level comparison.
inline bool usesLinearMark(const TraceRecord& trace) noexcept { return trace.gainMode != 0 && trace.calcMode == 1; }

// Traces of kind 7 never count as saturated.
inline bool neverSaturates(const TraceRecord& trace) noexcept { return trace.traceKind == 7; }

// A linear word carrying the saturation mark.
inline bool carriesSaturationMark(std::uint32_t word) noexcept { return (word & 0xFFFF0000u) == 0xFFFE0000u; }

// A level sample at or above the saturation level.
inline bool reaches(std::uint16_t level, const SaturationLevel& saturation) noexcept {
    return saturation.has_value() && static_cast<std::int32_t>(level) >= *saturation;
}

// The saturation test of samples nearIndex..farIndex (nearIndex <= farIndex,
// both within the arrays), taken alongside another pass over the range:
// each piece that pass reads is tested while it is in the cache, and what
// the pieces leave untested is tested at the end.
class SaturationScan {
public:
    SaturationScan(const TraceRecord& trace, Index nearIndex, Index farIndex) noexcept;

    // Tests the samples of from..to that follow those tested so far; a piece
    // that leaves a gap, or lies outside the range, tests nothing.
    void test(Index from, Index to) noexcept;

    // 2 when a sample of the range is saturated, else 1.
    std::int32_t result() noexcept;

private:
    bool anySaturated(Index from, Index to) const noexcept;

    const TraceRecord& trace_;
    Index next_;  // the first sample not yet tested
    Index far_;
    bool linearMark_ = false;
    std::uint16_t threshold_ = 0;  // of the level test
    bool saturated_ = false;
};

// Whether samples nearIndex..farIndex hold a saturated sample: 2 if so, else 1.
std::int32_t saturationTest(const TraceRecord& trace, Index nearIndex, Index farIndex) noexcept;

}  // namespace meas
