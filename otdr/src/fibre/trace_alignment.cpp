// The offset between two traces of a fibre, found from their events, and the events paired at it.
// Assumes what every shared pair shows: both ends' traces count distance at
// the same scale to within a pulse over the fibre, so one offset lays one on
// the other (two directions' lengths differ by 15 m in 70 km where the
// instruments' group indices agree).
#include "otdr/fibre/trace_alignment.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace otdr {
namespace {

std::int32_t clamped(std::int64_t position) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(position, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::int64_t distance(std::int32_t a, std::int32_t b) { return std::abs(std::int64_t{a} - b); }

std::size_t eventPairs(const FibreTrace& reference, const FibreTrace& other, const AnchorPairing& pairing) {
    return static_cast<std::size_t>(std::count_if(pairing.pairs.begin(), pairing.pairs.end(), [&](const auto& p) {
        return reference.anchors[p.first].event && other.anchors[p.second].event;
    }));
}

// The better pairing ranks lower: more pairs of two events, then more
// pairs, then the smaller residual, then the smaller offset.
auto rank(const FibreTrace& reference, const FibreTrace& other, const AnchorPairing& pairing) {
    return std::tuple(-static_cast<std::int64_t>(eventPairs(reference, other, pairing)),
                      -static_cast<std::int64_t>(pairing.pairs.size()), pairing.residual, pairing.alignment.offset);
}

// Pairs anchors as pairAnchors does, into buffers kept from one pairing
// to the next: alignTraces pairs every proposal of two traces.
class Pairer {
public:
    void pair(const FibreTrace& reference, const FibreTrace& other, const Alignment& alignment, std::int32_t tolerance,
              AnchorPairing& pairing) {
        candidates_.clear();
        for (std::size_t i = 0; i < reference.anchors.size(); ++i)
            for (std::size_t j = 0; j < other.anchors.size(); ++j) {
                const std::int64_t d =
                    distance(reference.anchors[i].position, alignment.toReference(other.anchors[j].position));
                if (d <= tolerance) candidates_.push_back({d, i, j});
            }
        std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& a, const Candidate& b) {
            return a.distance != b.distance ? a.distance < b.distance
                                            : std::pair(a.reference, a.other) < std::pair(b.reference, b.other);
        });
        pairing.alignment = alignment;
        pairing.tolerance = tolerance;
        pairing.pairs.clear();
        pairing.residual = 0;
        usedReference_.assign(reference.anchors.size(), false);
        usedOther_.assign(other.anchors.size(), false);
        for (const Candidate& c : candidates_) {
            if (usedReference_[c.reference] || usedOther_[c.other]) continue;
            usedReference_[c.reference] = usedOther_[c.other] = true;
            pairing.pairs.emplace_back(c.reference, c.other);
            pairing.residual += c.distance;
        }
        std::sort(pairing.pairs.begin(), pairing.pairs.end());
    }

private:
    struct Candidate {
        std::int64_t distance;
        std::size_t reference, other;
    };
    std::vector<Candidate> candidates_;
    std::vector<bool> usedReference_, usedOther_;
};

}  // namespace

std::int32_t Alignment::toReference(std::int32_t position) const {
    return clamped(mirrored ? std::int64_t{offset} - position : std::int64_t{offset} + position);
}

std::int32_t Alignment::fromReference(std::int32_t referencePosition) const {
    return clamped(mirrored ? std::int64_t{offset} - referencePosition : std::int64_t{referencePosition} - offset);
}

Alignment Alignment::inverse() const { return {mirrored, mirrored ? offset : clamped(-std::int64_t{offset})}; }

Alignment Alignment::followedBy(const Alignment& then) const {
    const std::int64_t carried = then.mirrored ? -std::int64_t{offset} : offset;
    return {mirrored != then.mirrored, clamped(std::int64_t{then.offset} + carried)};
}

std::int32_t matchTolerance(const FibreTrace& a, const FibreTrace& b) {
    const auto of = [](const FibreTrace& t) {
        return std::int64_t{t.pulseLength()} + 2 * std::int64_t{std::max(t.record().sampleSpacing, 1)};
    };
    return clamped(std::max(of(a), of(b)));
}

AnchorPairing pairAnchors(const FibreTrace& reference, const FibreTrace& other, const Alignment& alignment,
                          std::int32_t tolerance) {
    Pairer pairer;
    AnchorPairing pairing;
    pairer.pair(reference, other, alignment, tolerance, pairing);
    return pairing;
}

std::optional<AnchorPairing> alignTraces(const FibreTrace& reference, const FibreTrace& other, bool mirrored) {
    if (reference.anchors.empty() || other.anchors.empty()) return std::nullopt;
    const std::int32_t tolerance = matchTolerance(reference, other);
    Pairer pairer;
    std::optional<AnchorPairing> best;
    AnchorPairing trial;
    for (const TraceAnchor& r : reference.anchors)
        for (const TraceAnchor& o : other.anchors) {
            const Alignment proposed{mirrored, clamped(mirrored ? std::int64_t{r.position} + o.position
                                                                : std::int64_t{r.position} - o.position)};
            pairer.pair(reference, other, proposed, tolerance, trial);
            if (!best) {
                best = trial;
            } else if (rank(reference, other, trial) < rank(reference, other, *best)) {
                std::swap(*best, trial);
            }
        }
    // The median offset of the pairs, of the reflections' pairs where two or more pair.
    std::vector<std::int64_t> offsets, reflective;
    for (const auto& [i, j] : best->pairs) {
        const TraceAnchor& r = reference.anchors[i];
        const TraceAnchor& o = other.anchors[j];
        const std::int64_t offset =
            mirrored ? std::int64_t{r.position} + o.position : std::int64_t{r.position} - o.position;
        offsets.push_back(offset);
        if (r.reflective && o.reflective) reflective.push_back(offset);
    }
    std::vector<std::int64_t>& chosen = reflective.size() >= 2 ? reflective : offsets;
    std::sort(chosen.begin(), chosen.end());
    const std::size_t n = chosen.size();
    const std::int64_t median = n % 2 ? chosen[n / 2] : (chosen[n / 2 - 1] + chosen[n / 2]) / 2;
    AnchorPairing refined;
    pairer.pair(reference, other, {mirrored, clamped(median)}, tolerance, refined);
    if (rank(reference, other, *best) < rank(reference, other, refined)) return best;
    return refined;
}

}  // namespace otdr
