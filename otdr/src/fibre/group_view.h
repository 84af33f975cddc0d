// A group's traces as the stages of the fibre analysis read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "otdr/fibre/fibre_trace.h"
#include "otdr/fibre/trace_grouping.h"

namespace otdr::fibre {

// How a trace's lines are read (the event window rule's spacing, see
// placeEventMarkers): a line ends this many samples before an event and
// starts a dead zone of a pulse and kDeadZoneSamples after one, and never
// before the trace's first sample of fibre (fibreStartOf); it holds
// at least kLeastLineSamples; past a trace's fibre end it stands
// kAbovePastEnd (level units: 3 dB) over the trace's level there.
constexpr std::int64_t kGuardSamples = 3;
constexpr std::int64_t kDeadZoneSamples = 5;
constexpr std::int64_t kLeastLineSamples = 10;
constexpr std::int32_t kAbovePastEnd = 3000;
// A line is read at a point where its level's standard error there is at
// most this, dB: a splice known no better from one end would blur the
// average of both ends by more than the losses of the splices it averages;
// an event known no better lies past the trace's noise.
constexpr double kSeenStandardErrorDb = 0.03;

struct GroupView {
    std::span<const FibreTrace> traces;
    const TraceGroup* group = nullptr;
    std::vector<std::int32_t> wavelengths;  // ascending, each once
    // Each member's wavelength: that of the first member at one wavelength
    // with it (sameWavelength), so that 1548 and 1540 nm are one.
    std::vector<std::int32_t> memberWavelength;
    std::int32_t tolerance = 0;  // the widest matchTolerance of any two members

    const std::vector<GroupMember>& members() const { return group->members; }
    const FibreTrace& traceOf(std::size_t member) const { return traces[group->members[member].trace]; }
    // The member measured from `direction` at `wavelengthNm`, if any.
    std::optional<std::size_t> memberAt(FibreDirection direction, std::int32_t wavelengthNm) const;
    bool hasDirection(FibreDirection direction) const;
};

GroupView viewOf(std::span<const FibreTrace> traces, const TraceGroup& group);

// The trace's first sample of fibre after the front panel's reflection
// (sor::MappedTrace::launchStretch), a relative index; 0 without one.
std::int64_t fibreStartOf(const FibreTrace& trace);

}  // namespace otdr::fibre
