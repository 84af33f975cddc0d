// What the detectors hand on: an event's place and extent on the trace, and
// the trace-wide quantities they share.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/level_sums.h"
#include "analysis/robust_noise.h"

namespace otdr::analysis {

enum class Shape { reflection, step };

struct Candidate {
    Shape shape = Shape::step;
    std::int64_t index = 0;      // the event point: the last sample still on the line before the event
    std::int64_t top = 0;        // a reflection's highest sample; a step's index
    std::int64_t extentEnd = 0;  // the last sample the event disturbs (its dead zone), >= index
    double height = 0.0;         // a reflection's peak above the line before (one in another's tail:
                                 // the peak its power would show on the backscatter); a step's fall
                                 // (negative for a gain); level units
    double confidence = 0.0;     // statistic over its noise
    double uncertaintySamples = 0.0;
    bool launch = false;  // the front panel's reflection that the trace opens on
};

// The trace as the detectors see it.
struct TraceView {
    const LevelSums& sums;
    std::int64_t count = 0;        // samples analysed
    double pulseSamples = 1.0;     // the pulse's length in samples
    std::int64_t pulse = 1;        // the same, rounded up, at least 1
    std::int64_t lag = 1;          // the receiver's settling after a pulse, samples
    const BlockNoise& levelNoise;  // per-sample noise of the levels
    double spacing = 1.0;          // sample spacing, 0.01 m
    // The last sample of the front panel's dead zone where it lies before
    // the fibre's start and so is no event; -1 otherwise. No line reaches
    // back into it.
    std::int64_t frontPanelEnd = -1;
    // The gap a step's right window keeps from the event point: the ramp of
    // the pulse and the receiver's settling after it.
    std::int64_t stepGap() const { return pulse + lag + 1; }
};

// Samples that belong to a reflection or a step's ramp (from the sample
// after its event point to the end of its dead zone): no line is fitted
// across them. Runs give, for every sample, the first and last sample of
// the run of equally masked samples it lies in, found among the masked
// intervals by bisection, so that masking more costs no pass over the trace.
class Mask {
public:
    explicit Mask(std::int64_t count);
    void exclude(std::int64_t from, std::int64_t to);  // inclusive
    void finish();                                     // merges the intervals; call after excluding, before runs
    bool excluded(std::int64_t j) const { return masked_[static_cast<std::size_t>(j)] != 0; }
    std::int64_t runStart(std::int64_t j) const;
    std::int64_t runEnd(std::int64_t j) const;

private:
    struct Interval {
        std::int64_t from, to;
    };
    std::int64_t count_;
    std::vector<std::uint8_t> masked_;
    std::vector<Interval> intervals_;  // masked, disjoint and apart, ascending after finish
};

// Indices i whose value is the largest within [i - radius, i + radius]
// (the first of equal ones) and for which accept(i) holds, ascending.
template <typename Value, typename Accept>
std::vector<std::int64_t> localMaxima(std::int64_t count, std::int64_t radius, Value value, Accept accept);

// The same maxima, those of them from `first` to `last` only, for values
// indexed 0..count-1: the cost of the stretch, not of the whole.
template <typename Value, typename Accept>
std::vector<std::int64_t> localMaximaIn(std::int64_t first, std::int64_t last, std::int64_t count, std::int64_t radius,
                                        Value value, Accept accept);

}  // namespace otdr::analysis

#include "analysis/local_maxima.inc"
