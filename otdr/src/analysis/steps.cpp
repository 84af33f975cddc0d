// Two-sided least-squares step detection: at each sample a line with one
// slope through a window before it and a window after the pulse's ramp,
// the step being the difference of their levels; at window lengths growing
// by 4, so that strong events close together separate on short windows
// and weak ones rise out of the noise on long ones; each step found set
// aside and the search repeated beside it. The noise of the statistic is
// estimated on the trace; the event point is where the step starts
// (step_start.h).
#include "analysis/steps.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "analysis/step_start.h"

namespace otdr::analysis {
namespace {

// 5 standard deviations, as for the edges.
constexpr double kStepSigmas = 5.0;
constexpr std::int64_t kLongestWindow = 4096;
constexpr std::int64_t kWindowGrowth = 4;
// Rounds of the search on one scale, each with the steps found so far set
// aside.
constexpr int kSearchRounds = 8;

struct Scale {
    std::int64_t window = 0;
    std::int64_t stride = 1;
    // Shorter than two pulses: sought only around the steps found on two
    // pulses, whose dense neighbours they are there to separate.
    bool aroundSteps = false;
};

// Windows of 2 pulses (at least 8 samples), then under a pulse of many
// samples windows down to half a pulse, then windows growing fourfold from
// 2 pulses: events a few pulses apart separate only on windows shorter
// than the gap between them, which such a pulse's ramp already takes most
// of, and a cluster of them shows on two pulses as its largest step at
// least. The statistic is taken 16 times across a window and the gap, the
// reach of a step's response.
std::vector<Scale> scalesFor(const TraceView& trace, std::int64_t limit) {
    std::vector<Scale> scales;
    const std::int64_t longest = std::min(kLongestWindow, (limit + 1) / 3);
    const std::int64_t base = std::max<std::int64_t>(8, 2 * trace.pulse);
    const auto scale = [&](std::int64_t w, bool aroundSteps) {
        return Scale{w, std::max<std::int64_t>(1, (w + trace.stepGap()) / 16), aroundSteps};
    };
    if (base <= longest) scales.push_back(scale(base, false));
    for (std::int64_t w = base / kWindowGrowth; w >= std::max<std::int64_t>(8, trace.pulse / 2); w /= kWindowGrowth)
        if (w <= longest) scales.push_back(scale(w, true));
    for (std::int64_t w = base * kWindowGrowth; w <= longest; w *= kWindowGrowth) scales.push_back(scale(w, false));
    if (scales.empty() && longest >= 4) scales.push_back({longest, 1, false});
    return scales;
}

// The step at sample i over windows of `window` samples, NaN where either
// window lacks a third of its samples (masked, or outside the trace), or
// any of them on windows shorter than two pulses: cut shorter still by a
// reflection's dead zone or a neighbour, those hold too few samples to
// tell a step from the ripple of a receiver's recovery.
// Tilted where the two windows' own slopes disagree by more than the step
// across the gap: one window then holds a ramp (of this event or a
// neighbour), whose slope tilts the shared line and inflates the step far
// from any event point.
struct StepValue {
    double step = NAN;
    bool tilted = false;
};

StepValue stepAt(const TraceView& trace, const Mask& mask, std::int64_t i, std::int64_t window, std::int64_t limit) {
    const std::int64_t least = window < 2 * trace.pulse ? window : std::max<std::int64_t>(3, window / 3);
    if (i < 0 || i > limit || mask.excluded(i)) return {};
    const std::int64_t leftFrom = std::max(i - window + 1, mask.runStart(i));
    std::int64_t rightFrom = i + trace.stepGap();
    if (rightFrom > limit) return {};
    if (mask.excluded(rightFrom)) rightFrom = mask.runEnd(rightFrom) + 1;
    if (rightFrom > limit) return {};
    const std::int64_t rightTo = std::min({rightFrom + window - 1, mask.runEnd(rightFrom), limit});
    if (i - leftFrom + 1 < least || rightTo - rightFrom + 1 < least) return {};
    const Step step = stepBetween(trace.sums.window(leftFrom, i, i), trace.sums.window(rightFrom, rightTo, i));
    if (!step.valid) return {};
    return {step.levelDifference, step.tilt > std::abs(step.levelDifference)};
}

// A reflection's loss shows in the statistic from a window and a gap before
// its event point up to it (the windows never cross its masked samples).
bool nearReflection(const std::vector<Candidate>& reflections, std::int64_t i, std::int64_t reach) {
    for (const Candidate& r : reflections)
        if (i >= r.index - reach && i <= r.extentEnd) return true;
    return false;
}

bool nearStep(const std::vector<Candidate>& steps, std::int64_t i, std::int64_t reach) {
    for (const Candidate& s : steps)
        if (std::abs(s.index - i) <= reach) return true;
    return false;
}

// One scale's statistic, entry e at sample e * stride: its value, whether
// it is tilted (no event point), and the values the noise is estimated
// from: those whose windows lie wholly up to the noise limit, since past it
// the statistic measures the receiver's noise.
struct Statistic {
    Scale scale;
    std::int64_t reach = 0;  // how far a step moves the statistic: a window and the gap
    std::int64_t limit = 0;
    std::int64_t noiseStart = 0;
    std::int64_t lastClear = -1;
    std::vector<double> values, clear;
    std::vector<std::uint8_t> tilted;

    Statistic(const Scale& s, std::int64_t gap, const StepRange& range)
        : scale(s),
          reach(s.window + gap),
          limit(range.limit),
          noiseStart(range.noiseStart),
          lastClear((range.noiseLimit - gap - s.window + 1) / s.stride),
          values(static_cast<std::size_t>(range.limit / s.stride + 1), NAN),
          clear(values.size(), NAN),
          tilted(values.size(), 0) {}

    std::int64_t entries() const { return static_cast<std::int64_t>(values.size()); }
    // The magnitude where the entry may be an event point, else -infinity.
    double magnitude(std::int64_t e) const {
        const auto k = static_cast<std::size_t>(e);
        return std::isnan(values[k]) || tilted[k] ? -INFINITY : std::abs(values[k]);
    }
    void compute(const TraceView& trace, const Mask& mask, std::int64_t fromSample, std::int64_t toSample) {
        for (std::int64_t e = std::max<std::int64_t>(0, fromSample / scale.stride);
             e <= std::min(entries() - 1, toSample / scale.stride); ++e) {
            const StepValue v = stepAt(trace, mask, e * scale.stride, scale.window, limit);
            const auto k = static_cast<std::size_t>(e);
            values[k] = v.step;
            clear[k] = e <= lastClear ? v.step : NAN;
            tilted[k] = v.tilted;
        }
    }
    // An event's loss shows in the statistic from a window and a gap before
    // its event point up to the end of its dead zone (the windows never
    // cross its masked samples): set aside, so that it neither passes for
    // noise nor hides a step just after it as a larger neighbour.
    void setAside(const Candidate& event) {
        for (std::int64_t e = std::max<std::int64_t>(0, (event.index - reach) / scale.stride);
             e <= std::min(entries() - 1, event.extentEnd / scale.stride); ++e)
            values[static_cast<std::size_t>(e)] = clear[static_cast<std::size_t>(e)] = NAN;
    }
};

bool nearAny(const std::vector<Candidate>& events, std::int64_t i, std::int64_t reach) {
    return std::any_of(events.begin(), events.end(),
                       [&](const Candidate& c) { return i >= c.index - reach && i <= c.extentEnd + reach; });
}

// The step whose start is fitted around `detected` on `window`, within
// [from, to], the stretch between the events beside it: its index the
// fitted ramp's start while the search runs (the statistic's response
// and the masks follow the fall), the event point where the fall starts
// (fallStart) once `placed`, and its ramp.
std::pair<Candidate, std::int64_t> stepAround(const TraceView& trace, std::int64_t detected, std::int64_t window,
                                              std::int64_t from, std::int64_t to, std::int64_t limit, bool placed) {
    const Knee knee = locateKnee(trace, detected, window, from, to);
    Candidate c;
    c.shape = Shape::step;
    c.index = placed ? fallStart(trace, from, knee) : knee.index;
    c.top = c.index;
    c.extentEnd = std::min(limit, knee.index + knee.ramp + trace.lag);
    c.height = knee.height;
    const double sigma = trace.levelNoise.at(knee.index);
    c.uncertaintySamples = std::sqrt(1.0 / 12.0 + sigma * sigma * static_cast<double>(knee.ramp) /
                                                      std::max(1.0, knee.height * knee.height));
    return {c, knee.ramp};
}

// A step and where and on which windows it was detected, so that its
// start can be fitted again between the neighbours found after it.
struct Detection {
    std::int64_t detected = 0;
    std::int64_t window = 0;
    std::int64_t ramp = 1;  // the fitted ramp's length, samples
};

// The step that the statistic's maximum at entry e stands for: its event
// point and ramp; none near a reflection or a step already found.
std::optional<std::pair<Candidate, Detection>> stepAtMaximum(const TraceView& trace, const Mask& mask,
                                                             const Statistic& statistic, std::int64_t e, double noise,
                                                             const std::vector<Candidate>& reflections,
                                                             const std::vector<Candidate>& steps,
                                                             const std::vector<Candidate>& found) {
    const Scale& scale = statistic.scale;
    // The strided maximum, refined on every sample around it.
    std::int64_t detected = e * scale.stride;
    double strongest = statistic.magnitude(e);
    for (std::int64_t i = detected - scale.stride + 1; i < detected + scale.stride; ++i) {
        const StepValue value = stepAt(trace, mask, i, scale.window, statistic.limit);
        const double v = value.tilted ? -INFINITY : std::abs(value.step);
        if (v > strongest) {
            strongest = v;
            detected = i;
        }
    }
    if (nearReflection(reflections, detected, statistic.reach) || nearStep(steps, detected, statistic.reach) ||
        nearStep(found, detected, statistic.reach))
        return std::nullopt;
    auto [c, ramp] = stepAround(trace, detected, scale.window, mask.runStart(detected),
                                std::min(mask.runEnd(detected), statistic.limit), statistic.limit, false);
    c.confidence = strongest / noise;
    if (nearAny(found, c.index, 0) || nearAny(steps, c.index, 0)) return std::nullopt;
    // Past where the trace enters the receiver's noise no backscatter is
    // left to step: only a fall into the noise starts before it.
    if (c.index > statistic.noiseStart) return std::nullopt;
    return std::pair{c, Detection{detected, scale.window, ramp}};
}

// Each step's start fitted again between the events beside it once all are
// found (one found early on the windows of a cluster was fitted over its
// neighbours' falls, found only after it), and its event point placed
// where the fall starts.
void refitBetweenNeighbours(const TraceView& trace, const std::vector<Candidate>& reflections,
                            std::vector<Candidate>& steps, const std::vector<Detection>& detections,
                            std::int64_t limit) {
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const Candidate& s = steps[k];
        std::int64_t from = 0, to = limit;
        const auto bound = [&](const Candidate& other) {
            if (other.index < s.index) from = std::max(from, other.extentEnd + 1);
            if (other.index > s.index) to = std::min(to, other.index - 1);
        };
        for (const Candidate& r : reflections) bound(r);
        for (std::size_t n = 0; n < steps.size(); ++n)
            if (n != k) bound(steps[n]);
        const Detection& d = detections[k];
        if (d.detected < from || d.detected > to) {
            steps[k].index = steps[k].top = fallStart(trace, from, Knee{s.index, d.ramp, s.height});
            continue;
        }
        Candidate again = stepAround(trace, d.detected, d.window, from, to, limit, true).first;
        again.confidence = s.confidence;
        if (again.index <= trace.count - 1) steps[k] = again;
    }
}

}  // namespace

// Steps are found scale by scale and round by round: each step found is
// set aside as a reflection is, its ramp masked so that no window crosses
// it and its response cleared from the statistic, which is then computed
// again beside it, and the noise estimated again without it. Events closer
// together than a window so separate, and where they lie closer than their
// responses' reach (a long pulse), their responses no longer fill the
// blocks the noise is estimated from. Where they fill every block, so that
// nothing stands out at first, the strongest maximum is tested against the
// noise estimated without its own response: an event if it stands out of
// that, as the largest value of a sample is tested against the rest.
std::vector<Candidate> findSteps(const TraceView& trace, const Mask& reflectionMask,
                                 const std::vector<Candidate>& reflections, const StepRange& range,
                                 double minimumStep) {
    const std::int64_t limit = range.limit;
    Mask mask = reflectionMask;
    std::vector<Candidate> steps;
    std::vector<Detection> detections;
    std::int64_t baseReach = 0;
    for (const Scale& scale : scalesFor(trace, limit)) {
        Statistic statistic(scale, trace.stepGap(), range);
        if (!scale.aroundSteps) {
            statistic.compute(trace, mask, 0, limit);
            if (baseReach == 0) baseReach = statistic.reach;
        } else {
            if (steps.empty()) continue;
            for (const Candidate& c : steps)
                statistic.compute(trace, mask, c.index - 2 * baseReach, c.extentEnd + 2 * baseReach);
        }
        for (const Candidate& r : reflections) statistic.setAside(r);
        for (const Candidate& c : steps) statistic.setAside(c);
        // The statistic's noise relative to the trace's sample noise at each
        // entry: the noise grows along the trace as the backscatter falls,
        // and a block of long windows (kilometres under a long pulse) would
        // put the noise of its near part on its far end.
        const auto sampleNoise = [&](std::int64_t e) { return trace.levelNoise.at(e * scale.stride); };
        std::vector<double> relative(statistic.clear.size());
        const auto relativeTo = [&](std::int64_t from, std::int64_t to) {
            for (std::int64_t e = std::max<std::int64_t>(0, from); e <= std::min(statistic.entries() - 1, to); ++e)
                relative[static_cast<std::size_t>(e)] = statistic.clear[static_cast<std::size_t>(e)] / sampleNoise(e);
        };
        relativeTo(0, statistic.entries() - 1);
        BlockNoise relativeNoise(relative, std::max<std::int64_t>(64, 16 * scale.window / scale.stride), 0.0);
        const auto unit = [](std::int64_t) { return 1.0; };
        const auto noiseAt = [&](std::int64_t e) { return std::max(0.5, relativeNoise.at(e) * sampleNoise(e)); };
        const auto leastEntries = static_cast<std::size_t>(std::max<std::int64_t>(16, 4 * scale.window / scale.stride));
        // A step moves the statistic up to a window and a gap either side
        // (the shared slope tilts when one window holds the step): only the
        // strongest response within that reach is an event.
        const std::int64_t radius = std::max<std::int64_t>(1, statistic.reach / scale.stride);
        const auto magnitude = [&](std::int64_t e) { return statistic.magnitude(e); };
        const auto large = [&](std::int64_t e) { return statistic.magnitude(e) >= 0.5 * minimumStep; };
        std::vector<std::int64_t> maxima = localMaxima(statistic.entries(), radius, magnitude, large);
        for (int round = 0; round < kSearchRounds; ++round) {
            std::vector<Candidate> found;
            std::vector<Detection> foundAt;
            const auto take = [&](const std::optional<std::pair<Candidate, Detection>>& step) {
                if (!step) return;
                found.push_back(step->first);
                foundAt.push_back(step->second);
            };
            for (const std::int64_t e : maxima)
                if (statistic.magnitude(e) >= kStepSigmas * noiseAt(e))
                    take(stepAtMaximum(trace, mask, statistic, e, noiseAt(e), reflections, steps, found));
            // The strongest maximum among those the noise is estimated over.
            std::optional<std::int64_t> strongest;
            for (const std::int64_t e : maxima)
                if (e <= statistic.lastClear &&
                    (!strongest || statistic.magnitude(e) > statistic.magnitude(*strongest)))
                    strongest = e;
            if (found.empty() && strongest) {
                const std::int64_t e = *strongest;
                const double alone =
                    std::max(0.5, relativeNoise.without(relative, leastEntries, e, e - radius, e + radius, unit) *
                                      sampleNoise(e));
                if (statistic.magnitude(e) >= kStepSigmas * alone)
                    take(stepAtMaximum(trace, mask, statistic, e, alone, reflections, steps, found));
            }
            if (found.empty()) break;
            for (const Candidate& c : found) mask.exclude(c.index + 1, c.extentEnd);
            mask.finish();
            for (const Candidate& c : found) {
                statistic.compute(trace, mask, c.extentEnd + 1, c.extentEnd + scale.window);
                statistic.setAside(c);
                const std::int64_t from = (c.index - statistic.reach) / scale.stride;
                const std::int64_t to = (c.extentEnd + scale.window) / scale.stride;
                relativeTo(from, to);
                relativeNoise.refine(relative, leastEntries, from, to, unit);
                // The maxima change only within a radius of the entries that did.
                std::erase_if(maxima, [&](std::int64_t e) { return e >= from - radius && e <= to + radius; });
                for (const std::int64_t e :
                     localMaximaIn(from - radius, to + radius, statistic.entries(), radius, magnitude, large))
                    maxima.push_back(e);
            }
            std::sort(maxima.begin(), maxima.end());
            steps.insert(steps.end(), found.begin(), found.end());
            detections.insert(detections.end(), foundAt.begin(), foundAt.end());
        }
    }
    refitBetweenNeighbours(trace, reflections, steps, detections, limit);
    std::sort(steps.begin(), steps.end(), [](const Candidate& a, const Candidate& b) { return a.index < b.index; });
    return steps;
}

}  // namespace otdr::analysis
