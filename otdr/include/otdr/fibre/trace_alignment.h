// Two traces of one fibre laid on one distance axis, and their events paired.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "otdr/fibre/fibre_trace.h"

namespace otdr {

// Where a trace's positions fall on another trace's axis (the reference):
// x_reference = offset + x for a trace measured from the same end,
// x_reference = offset - x for one measured from the far end (mirrored).
// Positions in 0.01 m.
struct Alignment {
    bool mirrored = false;
    std::int32_t offset = 0;

    std::int32_t toReference(std::int32_t position) const;
    std::int32_t fromReference(std::int32_t referencePosition) const;
    // The alignment that lays the reference onto this trace's axis.
    Alignment inverse() const;
    // This alignment followed by `then` (a trace onto this reference, and
    // that reference onto then's).
    Alignment followedBy(const Alignment& then) const;
};

// matchTolerance: how far apart two traces may place one event and still
// mean it: the longer of the two traces' pulse length (pulseWidth * 0.1 m)
// plus two of its samples. Makers place an event anywhere from the foot of
// its step to its top, up to a pulse apart; the sample spacing bounds the
// rest.
std::int32_t matchTolerance(const FibreTrace& a, const FibreTrace& b);

// The anchors of two traces paired on the reference's axis: indices into
// each trace's FibreTrace::anchors.
struct AnchorPairing {
    Alignment alignment;  // the other trace onto the reference
    std::int32_t tolerance = 0;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // (reference anchor, other anchor), by reference position
    // The sum of |x_reference - alignment(x_other)| over the pairs, 0.01 m.
    std::int64_t residual = 0;
};

// alignTraces: the alignment of `other` onto `reference` (mirrored when
// `mirrored`, the other measured from the far end) that pairs the most
// anchors within the tolerance.
//
// How the offset is found: every pair of one anchor from each trace
// proposes the offset that lays one on the other; each proposal pairs the
// anchors nearest each other within the tolerance, one to one, and the
// proposal pairing the most events with events wins (then the most
// anchors, the smaller residual, the smaller offset: a front paired with
// an event says less than two events). The offset is then the median of
// its pairs' offsets (over the pairs of two reflections where at least two
// pair: a reflection's foot is sharper than a splice's), and the anchors
// are paired again at it, unless that pairs them worse. Empty where either
// trace has no anchor.
std::optional<AnchorPairing> alignTraces(const FibreTrace& reference, const FibreTrace& other, bool mirrored);

// pairAnchors: the anchors paired at a given alignment, as alignTraces
// pairs them.
AnchorPairing pairAnchors(const FibreTrace& reference, const FibreTrace& other, const Alignment& alignment,
                          std::int32_t tolerance);

}  // namespace otdr
