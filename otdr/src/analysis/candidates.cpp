// Candidates: the reflections of the edge filter and the steps of the
// step detector, each step that hides a reflection taken as that
// reflection, merged in position order.
#include "analysis/candidates.h"

#include <algorithm>
#include <cmath>

#include "analysis/reflections.h"
#include "analysis/step_start.h"

namespace otdr::analysis {
namespace {

// The most a connector loses, level units.
constexpr double kConnectorLoss = 1000.0;

// A trace whose last stretch (a sixteenth, at least 64 samples) changes
// by more than 1 dB rms from sample to sample ends in the receiver's noise,
// past the fibre end: its median there is the noise floor the trace itself
// shows. (Not the robust level noise: noise clipped at the scale's floor
// has most of its differences 0.)
std::optional<std::int32_t> tracesOwnFloor(const TraceView& view) {
    const std::int64_t from = std::max<std::int64_t>(1, view.count - std::max<std::int64_t>(64, view.count / 16));
    double squares = 0.0;
    std::vector<std::uint16_t> levels;
    for (std::int64_t j = from; j < view.count; ++j) {
        const double step = static_cast<double>(view.sums.level(j)) - view.sums.level(j - 1);
        squares += step * step;
        levels.push_back(view.sums.level(j));
    }
    if (!(squares / static_cast<double>(levels.size()) > 2.0 * 1000.0 * 1000.0)) return std::nullopt;
    const auto middle = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2);
    std::nth_element(levels.begin(), middle, levels.end());
    return *middle;
}

// Where steps are sought: up to four pulse means past where the trace
// enters the receiver's noise, so that a fall into the noise still has its
// right window; the noise of the step statistic only up to that point,
// since past it the statistic measures the noise and would raise the
// threshold for the events before. The trace enters the noise where its
// mean over a pulse first reaches the noise floor (the file's, else the
// trace's own plus 3 dB, above which the noise's own peaks rise), or
// earlier where a sample outside the reflections first drops to within
// 1 dB of the trace's lowest level: only the noise reaches that, where the
// detector's output crosses zero, however high the noise's mean lies.
std::int64_t firstDropout(const TraceView& view, const analysis::Mask& mask, double lowest) {
    const std::int64_t last = view.count - 1;
    for (std::int64_t j = 4 * view.pulse; j <= last; ++j)
        if (!mask.excluded(j) && view.sums.level(j) <= lowest + 1000.0) return j;
    return last;
}

analysis::StepRange stepRange(const TraceView& view, const analysis::Mask& mask,
                              std::optional<std::int32_t> noiseFloor) {
    const std::int64_t last = view.count - 1;
    const std::int64_t m = std::max<std::int64_t>(16, view.pulse);
    std::uint16_t lowest = 65535;
    for (std::int64_t j = 0; j <= last; ++j) lowest = std::min(lowest, view.sums.level(j));
    std::int64_t start = firstDropout(view, mask, lowest);
    std::int64_t inNoise = start;
    double level = lowest + 1000.0;
    std::optional<double> floor = noiseFloor;
    if (!floor)
        if (const std::optional<std::int32_t> own = tracesOwnFloor(view)) floor = *own + 3000.0;
    if (floor)
        for (std::int64_t j = 4 * view.pulse; j + m <= std::min(last, start); j += m / 2)
            if (view.sums.mean(j, j + m - 1) <= *floor) {
                start = j;
                inNoise = j + m - 1;
                level = *floor;
                break;
            }
    if (start >= last) return {last, last, last, std::nullopt};
    return {std::min(last, start + 4 * m), start, inNoise, level};
}

// A fall that a rise stands just before, at the end of a reflection's
// tail, is a second reflection: its rise, out of a tail still falling,
// never shows in the edge filter, whose half pulse before the rise holds
// the tail's fall, and its loss and its pulse's end make the fall the step
// detector finds a settling or more after its foot. As the reflection
// search takes a second reflection inside a dead zone, the rise counts
// from 1.5 pulses after the first's foot, by the reflectance threshold's
// whole peak, and here clear of the noise too (5 deviations of a
// difference of two samples); its top is the highest sample within a
// pulse and the settling before the fall's start and past the first's
// dead zone, its foot where the tail turns: the lowest sample within a
// pulse and a half before the top, after the first's top, and no further
// than the settling past its dead zone, which the foot then ends. Not on
// the backscatter, where a rise would have to stand against the fibre's
// own fall, and where the highest sample over the lowest one before it is,
// as often as not under a long pulse, the noise's (whose dips on the level
// scale go deeper than its peaks rise); nor after the front panel's
// reflection.
void reflectionsBeforeFalls(const TraceView& view, std::vector<Candidate>& reflections, std::vector<Candidate>& steps,
                            double peakHeight) {
    for (Candidate& s : steps) {
        if (s.height <= 0.0) continue;
        Candidate* previous = nullptr;
        for (Candidate& r : reflections)
            if (r.index < s.index && (!previous || r.index > previous->index)) previous = &r;
        for (Candidate& other : steps)
            if (other.index < s.index && (!previous || other.index > previous->index)) previous = &other;
        if (!previous || previous->shape != Shape::reflection || previous->launch) continue;
        const std::int64_t after = previous->top + 1;
        const std::int64_t lo = std::max(previous->extentEnd + 1, s.index - view.pulse - view.lag);
        if (s.index - lo < 2) continue;
        std::int64_t top = lo;
        for (std::int64_t j = lo; j <= s.index; ++j)
            if (view.sums.level(j) > view.sums.level(top)) top = j;
        std::int64_t foot = top;
        for (std::int64_t j = std::max(after, top - view.pulse - (view.pulse + 1) / 2); j < top; ++j)
            if (view.sums.level(j) < view.sums.level(foot)) foot = j;
        const double rise = static_cast<double>(view.sums.level(top)) - view.sums.level(foot);
        const double noise = 5.0 * std::sqrt(2.0) * view.levelNoise.at(foot);
        if (foot == top || foot > previous->extentEnd + view.lag ||
            static_cast<double>(foot - previous->index) < 1.5 * view.pulseSamples ||
            !(rise >= std::max(peakHeight, noise)))
            continue;
        if (previous->extentEnd >= foot) previous->extentEnd = std::max(previous->top, foot - 1);
        s.shape = Shape::reflection;
        s.index = foot;
        s.top = top;
        s.height = rise;
    }
}

// The reflection-plus-step fit (step_start.h) at an event, between its
// neighbours (the dead zone before, and the settling before the next
// event's point, where its fall may already have begun), where it holds a
// reflection: one of at least the reflectance threshold's peak, lowering
// the residual by 7 deviations of the noise (the trace's sample noise, or
// the white noise that gives a mean over half a pulse its noise, if more:
// an instrument's smoothing correlates its noise) squared. Seven, not the
// detectors' 5: both models' feet are searched over a pulse and a half,
// a dozen receiver rises, and the better of so many tests passes 5
// deviations by chance several times over a long link's steps.
std::optional<analysis::FootReflection> reflectionFitted(const TraceView& view, const Candidate& event,
                                                         const std::vector<Candidate>& reflections,
                                                         const std::vector<Candidate>& steps, double peakHeight) {
    std::int64_t from = 0, to = view.count - 1;
    const auto bound = [&](const Candidate& other) {
        if (&other == &event) return;
        if (other.index < event.index) from = std::max(from, other.extentEnd + 1);
        if (other.index > event.index) to = std::min(to, other.index - 1 - view.lag);
    };
    for (const Candidate& r : reflections) bound(r);
    for (const Candidate& s : steps) bound(s);
    const std::optional<analysis::FootReflection> f = analysis::reflectionAtFoot(view, event.index, from, to);
    if (!f) return std::nullopt;
    const double white =
        std::max(view.levelNoise.at(event.index),
                 f->noise * std::sqrt(2.0 * static_cast<double>(std::max<std::int64_t>(1, view.pulse / 4)) + 1.0));
    if (!(f->height >= peakHeight) || !(f->gain >= 49.0 * white * white)) return std::nullopt;
    return f;
}

// A reflection whose peak stands less above the fibre than its loss takes
// away over the pulse never rises: under a long pulse its rise is less
// than the fibre and the loss fall over the edge filter's half pulse, and
// the step detector finds its loss, its start fitted late, where the ramp
// has outrun the reflection's power. Such a step is that reflection where
// the reflection-plus-step fit holds one (reflectionFitted). Only a fall a
// connector makes (at most 1 dB, and short of the end-of-fibre threshold):
// a larger one is no connector's, and a fall into the noise no ramp
// between two lines. The foot is the fitted one; the trace shows no peak
// to read a reflectance from, so the top is the foot and the reflection
// reflects by its fitted height.
void reflectionsAtFeet(const TraceView& view, const std::vector<Candidate>& reflections, std::vector<Candidate>& steps,
                       double peakHeight, double endOfFibre) {
    for (Candidate& s : steps) {
        if (s.shape != Shape::step || !(s.height > 0.0 && s.height <= std::min(kConnectorLoss, endOfFibre))) continue;
        const std::optional<analysis::FootReflection> f = reflectionFitted(view, s, reflections, steps, peakHeight);
        if (!f) continue;
        s.shape = Shape::reflection;
        s.extentEnd = std::max(s.extentEnd, f->foot + view.pulse + 2 * view.lag);
        s.index = s.top = f->foot;
        s.height = f->height;
    }
}

// The foot of a weak reflection the edge filter found (its peak at most a
// connector's loss high), where the noise rather than the reflection's
// height sets how far the trace must rise to have left the line before (3
// noise deviations over 3% of the height): walked back from the top, it
// stops where the receiver's rise has cleared the noise, late by the part
// of the rise the noise hides. The reflection-plus-step fit places it from
// the whole rise and the pulse's end instead, where that fit holds the
// reflection (reflectionFitted) and puts the foot earlier, within the
// receiver's settling.
void weakReflectionFeet(const TraceView& view, std::vector<Candidate>& reflections, const std::vector<Candidate>& steps,
                        double peakHeight) {
    for (Candidate& r : reflections) {
        if (r.shape != Shape::reflection || r.launch || !(r.height <= kConnectorLoss) ||
            !(3.0 * view.levelNoise.at(r.index) > 0.03 * r.height))
            continue;
        const std::optional<analysis::FootReflection> f = reflectionFitted(view, r, reflections, steps, peakHeight);
        if (f && f->foot < r.index && f->foot >= r.index - view.lag) r.index = f->foot;
    }
}

// Reflections and steps in position order, at most one per sample (the
// reflection where both are).
std::vector<Candidate> merged(std::vector<Candidate> reflections, const std::vector<Candidate>& steps) {
    reflections.insert(reflections.end(), steps.begin(), steps.end());
    std::stable_sort(reflections.begin(), reflections.end(),
                     [](const Candidate& a, const Candidate& b) { return a.index < b.index; });
    std::vector<Candidate> out;
    for (const Candidate& c : reflections)
        if (out.empty() || c.index > out.back().index) out.push_back(c);
    return out;
}

// Where the trace ends in the noise (TraceWindows), steps are sought up to
// four windows past its last two windows in a row that may be backscatter,
// the noise of their statistic estimated up to there: past it the trace
// lies in the noise, and a noise's bursts pass for steps.
StepRange rangeBeforeNoise(const TraceView& view, const TraceWindows& windows) {
    const std::int64_t last = view.count - 1;
    std::int64_t w = windows.count() - 1;
    while (w > 0 && !(windows.signal(w) && windows.signal(w - 1))) --w;
    const std::int64_t inNoise = w > 0 ? windows.last(w) : last;
    if (inNoise >= last) return {last, last, last, std::nullopt};
    return {std::min(last, inNoise + 4 * windows.length), inNoise, inNoise, *windows.noiseMedian};
}

}  // namespace

Candidates findCandidates(const NoiseModel& model, const AnalysisThresholds& t) {
    const TraceView& view = model.view;
    const double peakHeight = model.peakHeight;
    std::vector<Candidate> reflections = findReflections(view, peakHeight);
    Mask mask(view.count);
    for (const Candidate& r : reflections) mask.exclude(r.index + 1, r.extentEnd);
    mask.finish();
    Candidates out;
    out.range =
        model.windows.noiseCeiling ? rangeBeforeNoise(view, model.windows) : stepRange(view, mask, model.noiseFloor);
    std::vector<Candidate> steps = findSteps(view, mask, reflections, out.range, t.spliceLoss);
    reflectionsBeforeFalls(view, reflections, steps, peakHeight);
    reflectionsAtFeet(view, reflections, steps, peakHeight, t.endOfFibre);
    weakReflectionFeet(view, reflections, steps, peakHeight);
    // The front panel's reflection whose top lies before the fibre's start
    // (a launch fibre, or an origin after the front panel) is the
    // instrument's own dead zone, not an event of the link.
    if (!reflections.empty() && reflections.front().launch) out.launchFoot = reflections.front().index;
    if (!reflections.empty() && reflections.front().launch && reflections.front().top < model.startIndex) {
        out.frontPanelEnd = reflections.front().extentEnd;
        reflections.erase(reflections.begin());
    }
    out.events = merged(reflections, steps);
    return out;
}

}  // namespace otdr::analysis
