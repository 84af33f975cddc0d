// The analysis: reflections and steps detected, each measured by the
// library at the markers placed for it, kept or dropped by the thresholds,
// and named: loss, gain, reflection, the fibre end, echoes and what lies
// past the end.
#include "otdr/analysis/event_analysis.h"

#include <algorithm>
#include <cmath>

#include "analysis/analysis_markers.h"
#include "analysis/echoes.h"
#include "analysis/reflections.h"
#include "analysis/step_start.h"
#include "analysis/steps.h"
#include "otdr/trace/positions.h"

namespace otdr {
namespace {

using analysis::Candidate;
using analysis::Shape;
using analysis::TraceView;

// The most a connector loses, level units.
constexpr double kConnectorLoss = 1000.0;

// The steepest a fibre attenuates, dB/km: a trace falling faster than this
// over kilometres holds no backscatter.
constexpr double kFibreAttenuationDbPerKm = 2.0;

// How far past an event its fall is judged, 0.01 m: 2 km, over which a
// fibre's attenuation stays well under the end-of-fibre threshold.
constexpr std::int64_t kFibreEndReachCm = 200000;

// Dropping an event lengthens its neighbours' lines, which can change their
// losses: measure again until nothing more is dropped, a few times at most.
constexpr int kMeasurePasses = 4;

// The peak a reflection at the reflectance threshold shows above the
// backscatter: R = bsc - 10 log10(10^(h/5) - 1) solved for h, level units.
double thresholdPeakHeight(const TraceRecord& record, std::int32_t reflectance) {
    const double exponent = std::clamp((static_cast<double>(record.bscLevel) - reflectance) / 10000.0, -12.0, 12.0);
    return std::clamp(5000.0 * std::log10(1.0 + std::pow(10.0, exponent)), 1.0, 65535.0);
}

// The level noise is estimated over blocks of 16 pulses, at least 512
// samples and 500 m: the noise grows slowly as the backscatter falls, by
// about 4% over 500 m of 0.35 dB/km, and a block of fine samples has more
// entries than its median needs.
std::int64_t noiseBlock(const TraceRecord& record, std::int64_t pulse) {
    return std::max({std::int64_t{512}, 16 * pulse, std::int64_t{50000} / std::max(record.sampleSpacing, 1)});
}

AnalysisThresholds atLeastOne(AnalysisThresholds t) {
    t.spliceLoss = std::max(t.spliceLoss, 1);
    t.reflectance = std::max(t.reflectance, 1);
    t.endOfFibre = std::max(t.endOfFibre, 1);
    return t;
}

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

struct Event {
    Candidate candidate;
    EventMeasurement measured;
    AnalysedKind kind = AnalysedKind::loss;
    bool lineBefore = false;
    std::int64_t lineBeforeFrom = 0;  // relative index of line 1's near end
    std::optional<double> fall;       // line 1 at the event less the median level after its dead zone
};

double medianLevel(const TraceView& view, std::int64_t from, std::int64_t to) {
    std::vector<double> levels;
    const std::int64_t step = std::max<std::int64_t>(1, (to - from + 1) / 1024);
    for (std::int64_t j = from; j <= to; j += step) levels.push_back(view.sums.level(j));
    const auto middle = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2);
    std::nth_element(levels.begin(), middle, levels.end());
    return *middle;
}

// Whether the trace from `from` on to `inNoise`, where it lies in the
// noise, falls faster than any fibre attenuates over most of its stretches
// of a pulse, at least 16 samples and 100 m, over which a fibre's fall
// stands out of the noise: the median of their falls, so that a step on
// the way does not decide. The trace's own fall into the noise is left
// out: the window of a pulse (at least 16 samples) whose mean first lies
// in the noise and as much again before it (the stride it was sought in,
// and the ramp's last samples that the mean averages down), and the pulse
// and the receiver's settling before that, over which the light the last
// event sends back falls away, whatever that event is. That fall is there
// whether the trace reaches the noise from a receiver's tail or from the
// backscatter at a fibre end without reflection; under a long pulse, with
// a few stretches left between an event's dead zone and the noise, it
// would make up the median alone, and a splice a few pulses before such
// an end would be taken for it.
bool fallsFasterThanFibre(const TraceView& view, std::int64_t from, std::int64_t inNoise) {
    const std::int64_t m = std::max<std::int64_t>(
        {16, view.pulse, static_cast<std::int64_t>(std::ceil(10000.0 / std::max(1.0, view.spacing)))});
    const std::int64_t to = inNoise - 2 * std::max<std::int64_t>(16, view.pulse) - view.stepGap();
    std::vector<double> falls;
    for (std::int64_t j = from; j + 2 * m - 1 <= to; j += m)
        falls.push_back(view.sums.mean(j, j + m - 1) - view.sums.mean(j + m, j + 2 * m - 1));
    if (falls.empty()) return false;
    const auto middle = falls.begin() + static_cast<std::ptrdiff_t>(falls.size() / 2);
    std::nth_element(falls.begin(), middle, falls.end());
    const double km = static_cast<double>(m) * view.spacing / 100000.0;
    return *middle / 1000.0 > kFibreAttenuationDbPerKm * km;
}

// How far the trace lies below line 1 after the event: over the line 2
// stretch, and on past it up to the next event or 20 pulses, so that a
// receiver's tail after the fibre end's reflection does not hide the fall.
// An event without a line before (in the previous reflection's tail) is
// judged against the line before that reflection, the backscatter both
// stand on.
std::optional<double> fallAfter(const TraceView& view, const Event& e, const Event* previous, std::int64_t next,
                                std::int64_t nextReflection, LineKind line, const analysis::StepRange& range) {
    const Event* lined = e.lineBefore ? &e : previous;
    if (!lined || !lined->lineBefore) return std::nullopt;
    const SpliceResult& r = lined->measured.result;
    if (!std::isfinite(r.slopeBefore) || !std::isfinite(r.refLevelBefore)) return std::nullopt;
    const std::int64_t from = std::min(view.count - 1, e.candidate.extentEnd + 1);
    // No further than 2 km (or 2 pulses, if longer): over 20 pulses of a
    // microseconds-long pulse the fibre's own attenuation alone would make
    // up the end-of-fibre threshold.
    const std::int64_t reach =
        std::min(std::max<std::int64_t>(2000, 20 * view.pulse),
                 std::max(2 * view.pulse, kFibreEndReachCm / std::max<std::int64_t>(1, std::llround(view.spacing))));
    const std::int64_t to = std::clamp(std::min(next - 1, from + reach), from, view.count - 1);
    const double before = lineLevelAt(line, r.slopeBefore, r.refLevelBefore, lined->lineBeforeFrom, e.candidate.index);
    const double fall = before - medianLevel(view, from, to);
    // A trace that goes on from the event's dead zone down into the noise,
    // with no reflection on the way, falling faster than any fibre
    // attenuates holds no backscatter: it is the receiver's tail after the
    // fibre end, whatever steps it shows, and the fall reaches the noise
    // floor however slowly that tail decays.
    if (range.floor && range.noiseStart > from && range.noiseStart < nextReflection &&
        fallsFasterThanFibre(view, from, range.noiseStart))
        return std::max(fall, before - *range.floor);
    return fall;
}

std::vector<Event> measureAll(const TraceRecord& record, const TraceView& view,
                              const std::vector<Candidate>& candidates, LineKind line,
                              const analysis::StepRange& range) {
    std::vector<Event> events;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const std::int64_t previousEnd = k ? candidates[k - 1].extentEnd : view.frontPanelEnd;
        const std::int64_t next = k + 1 < candidates.size() ? candidates[k + 1].index : view.count + 2;
        Event e;
        e.candidate = candidates[k];
        e.measured = measureEvent(record, analysis::placeMarkers(record, view, candidates[k], previousEnd, next), line);
        e.lineBefore = e.measured.markers[1] < e.measured.markers[2];
        e.lineBeforeFrom = indexOfPosition(record, e.measured.markers[1]);
        std::int64_t nextReflection = view.count + 2;
        for (std::size_t n = k + 1; n < candidates.size(); ++n)
            if (candidates[n].shape == Shape::reflection) {
                nextReflection = candidates[n].index;
                break;
            }
        e.fall = fallAfter(view, e, events.empty() ? nullptr : &events.back(), next, nextReflection, line, range);
        events.push_back(e);
    }
    return events;
}

std::optional<std::int32_t> lossOf(const Event& e) {
    if (!e.lineBefore) return std::nullopt;
    return present(e.measured.result.spliceLoss);
}

bool reflects(const Event& e, const AnalysisThresholds& t, double peakHeight) {
    if (e.candidate.shape != Shape::reflection) return false;
    // Without a line before (in another reflection's tail) the rise is
    // measured against that tail, as the edges are found: half the peak.
    if (!e.lineBefore) return e.candidate.height >= 0.5 * peakHeight;
    const std::optional<std::int32_t> r = present(e.measured.result.reflectance);
    // A peak the library reads no reflectance of (saturated, or beyond its
    // range) reflects when it stands the threshold's peak high.
    if (!r) return e.candidate.height >= peakHeight;
    return *r < t.reflectance;
}

// Past the fibre end the trace is noise, whose peaks pass for reflections
// measured against it: a reflection there must rise above the noise's
// median by the end-of-fibre threshold and by 6 of its robust deviations.
double noiseCeiling(const TraceView& view, const std::vector<Event>& events, std::int64_t from,
                    std::int32_t endOfFibre) {
    if (from >= view.count) return INFINITY;
    // The noise's samples, not those of the reflections standing in it,
    // whose tops would otherwise raise the ceiling above each other.
    std::vector<double> levels;
    const std::int64_t step = std::max<std::int64_t>(1, (view.count - from) / 4096);
    auto reflection = events.begin();
    for (std::int64_t j = from; j < view.count; j += step) {
        while (reflection != events.end() &&
               (reflection->candidate.shape != Shape::reflection || reflection->candidate.extentEnd < j))
            ++reflection;
        if (reflection == events.end() || j < reflection->candidate.index) levels.push_back(view.sums.level(j));
    }
    if (levels.empty()) return INFINITY;
    const analysis::BlockNoise spread(levels, static_cast<std::int64_t>(levels.size()), 0.0);
    std::vector<double> sorted = levels;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double ceiling = *middle + std::max(static_cast<double>(endOfFibre), 6.0 * spread.at(0));
    // And above the noise's own highest peaks: the level a thousandth of
    // its samples pass, which a noise of broad bumps over a clipped floor
    // reaches far above its median.
    const auto top = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() - 1 - levels.size() / 1000);
    std::nth_element(levels.begin(), top, levels.end());
    return std::max(ceiling, *top);
}

// The kind by the thresholds; nullopt drops the event. Past the fibre end
// only reflections above `ceiling` count.
std::optional<AnalysedKind> kindOf(const Event& e, const AnalysisThresholds& t, double peakHeight, bool pastEnd,
                                   const TraceView& view, double ceiling) {
    const bool reflective = reflects(e, t, peakHeight);
    if (pastEnd)
        return reflective && view.sums.level(e.candidate.top) >= ceiling ? std::optional(AnalysedKind::pastEnd)
                                                                         : std::nullopt;
    const std::optional<std::int32_t> loss = lossOf(e);
    if (e.candidate.launch) return AnalysedKind::reflective;
    if (e.fall && *e.fall >= t.endOfFibre) return AnalysedKind::fibreEnd;
    if (reflective) return AnalysedKind::reflective;
    if (loss && std::abs(*loss) >= t.spliceLoss) return *loss > 0 ? AnalysedKind::loss : AnalysedKind::gain;
    return std::nullopt;
}

// A non-reflective fibre end's event point where the trace first leaves the
// line before it by three noise deviations: the fall into the noise is
// steepest at its end, so the best ramp starts late. The trace is taken as
// the mean over an eighth of a pulse either side, and the noise as that
// mean's, from the line's own samples (the block's estimate may hold the
// noise past the end too; at least a level unit): on the level scale the
// fall starts slowly, so a tolerance as large as one sample's noise would
// put the point late by a share of the pulse.
Candidate refinedFibreEnd(const TraceView& view, Candidate end, std::int64_t notBefore) {
    if (end.shape != Shape::step) return end;
    const std::int64_t half = view.pulse / 8;
    const std::int64_t to = end.index - view.pulse;
    const std::int64_t from = std::max({notBefore, to - std::max<std::int64_t>(64, 8 * view.pulse), std::int64_t{0}});
    if (to - from < 8) return end;
    const analysis::FittedLine before = view.sums.line(from, to, to);
    const double drop =
        3.0 * std::max(1.0, view.sums.residualRms(from, to) / std::sqrt(2.0 * static_cast<double>(half) + 1.0));
    const std::int64_t limit = std::min(view.count - 1 - half, end.index + view.stepGap());
    const auto departure = [&](std::int64_t j) {
        return before.intercept + before.slope * static_cast<double>(j - to) - view.sums.mean(j - half, j + half);
    };
    std::int64_t j = std::max(to, from + half);
    while (j < limit && departure(j) <= drop) ++j;
    // Where the noise lies near the level's unit, the floor of both
    // tolerances, the mean's gains nothing and reaches the fall up to
    // `half` samples early: the first sample within that reach that itself
    // stands clear of the line says where.
    const double sampleDrop = 3.0 * std::max(1.0, view.sums.residualRms(from, to));
    if (sampleDrop <= 2.0 * drop)
        for (std::int64_t k = std::max(to, j - half); k <= std::min(limit, j + half); ++k)
            if (before.intercept + before.slope * static_cast<double>(k - to) - view.sums.level(k) > sampleDrop) {
                j = k;
                break;
            }
    end.index = end.top = std::max(from, j - 1);
    end.extentEnd = std::max(end.extentEnd, end.index);
    return end;
}

// Whether an end found by its fall lies just past the dead zone of the
// reflection before it, within 8 pulses (at least 64 samples).
bool endsReflectionTail(const std::vector<Event>& kept, const Event& end, const TraceView& view) {
    if (kept.empty() || kept.back().candidate.shape != Shape::reflection || end.candidate.shape != Shape::step)
        return false;
    return end.candidate.index - kept.back().candidate.extentEnd <= std::max<std::int64_t>(64, 8 * view.pulse);
}

// Measures, names and drops until the kept events no longer change.
std::vector<Event> classify(const TraceRecord& record, const TraceView& view, std::vector<Candidate> candidates,
                            const AnalysisThresholds& t, double peakHeight, LineKind line,
                            const analysis::StepRange& range) {
    // The noise past the end, from where the trace lies in it: the
    // receiver's tail after the end's reflection is no part of it.
    const auto ceilingAfter = [&](const std::vector<Event>& events, const Event& end) {
        return noiseCeiling(view, events, std::max(end.candidate.extentEnd + 1, range.noiseStart), t.endOfFibre);
    };
    std::vector<Event> kept;
    bool endRefined = false;
    for (int pass = 0; pass < kMeasurePasses; ++pass) {
        std::vector<Event> events = measureAll(record, view, candidates, line, range);
        kept.clear();
        bool changed = false;
        bool pastEnd = false;
        double ceiling = INFINITY;
        for (Event& e : events) {
            const std::optional<AnalysedKind> kind = kindOf(e, t, peakHeight, pastEnd, view, ceiling);
            if (!kind) {
                changed = true;
                continue;
            }
            e.kind = *kind;
            if (e.kind == AnalysedKind::fibreEnd && endsReflectionTail(kept, e, view)) {
                // The fall is the end of the receiver's tail after the fibre
                // end's reflection: that reflection is the end.
                kept.back().kind = AnalysedKind::fibreEnd;
                kept.back().candidate.extentEnd = e.candidate.extentEnd;
                pastEnd = true;
                ceiling = ceilingAfter(events, e);
                changed = true;
                continue;
            }
            if (e.kind == AnalysedKind::fibreEnd) {
                pastEnd = true;
                ceiling = ceilingAfter(events, e);
                if (!endRefined) {
                    endRefined = true;
                    const Candidate refined = refinedFibreEnd(
                        view, e.candidate, (kept.empty() ? view.frontPanelEnd : kept.back().candidate.extentEnd) + 1);
                    changed = changed || refined.index != e.candidate.index;
                    e.candidate = refined;
                }
            }
            kept.push_back(e);
        }
        if (!changed) break;
        candidates.clear();
        for (const Event& e : kept) candidates.push_back(e.candidate);
        if (pass + 1 == kMeasurePasses) {
            // Out of passes: the kept events measured once more as they are.
            std::vector<Event> last = measureAll(record, view, candidates, line, range);
            for (std::size_t k = 0; k < last.size(); ++k) last[k].kind = kept[k].kind;
            kept = std::move(last);
        }
    }
    return kept;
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

AnalysedEvent analysed(const TraceRecord& record, const Event& e, LineKind line) {
    AnalysedEvent out;
    out.kind = e.kind;
    out.index = e.candidate.index;
    out.position = analysis::markerAt(record, e.candidate.index);
    const double uncertainty = e.candidate.uncertaintySamples * record.sampleSpacing;
    out.uncertainty = static_cast<std::int32_t>(std::clamp(std::ceil(uncertainty), 0.0, 2147483647.0));
    out.confidence = std::max(0.0, e.candidate.confidence);
    out.measured = e.measured;
    const bool reflective = e.candidate.shape == Shape::reflection;
    if (e.kind != AnalysedKind::fibreEnd && e.kind != AnalysedKind::pastEnd) out.spliceLoss = lossOf(e);
    if (reflective && e.lineBefore) out.reflectance = present(e.measured.result.reflectance);
    out.saturated = e.measured.result.saturated != 0;
    if (e.lineBefore)
        out.attenuationBefore =
            present(measureSection(record, e.measured.markers[1], e.measured.markers[2], line).result.lossPerKm);
    return out;
}

// The fibre's start, position 0, within the trace; the first sample when
// the trace starts after it.
std::int32_t fibreStart(const TraceRecord& record) { return std::clamp(0, record.distStart, record.distEnd); }

TraceAnalysis analyse(const TraceRecord& record, AnalysisThresholds thresholds, std::optional<std::int32_t> noiseFloor,
                      LineKind line, LinkTrace linkTrace) {
    TraceAnalysis analysis;
    analysis.thresholds = atLeastOne(thresholds);
    linkTrace.record = &record;
    if (record.sampleSpacing <= 0 || record.dataFlag == 0 || record.distEnd < record.distStart) return analysis;
    const std::int64_t count = std::min(lastIndex(record) + 1, analysis::LevelSums::kMaxSamples);
    if (count < 16) return analysis;

    const analysis::LevelSums sums(record.levels, count);
    const double pulseSamples =
        std::clamp(std::max(record.pulseWidth, 0) * 10.0 / record.sampleSpacing, 0.0, static_cast<double>(count / 8));
    const auto pulse = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(pulseSamples)));
    const auto lag = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(pulseSamples * 3.0 / 8.0)));
    const analysis::BlockNoise levelNoise(analysis::secondDifferences(record.levels, count), noiseBlock(record, pulse),
                                          0.5);
    TraceView view{
        sums, count, std::max(pulseSamples, 1.0), pulse, lag, levelNoise, static_cast<double>(record.sampleSpacing)};

    const AnalysisThresholds& t = analysis.thresholds;
    const double peakHeight = thresholdPeakHeight(record, t.reflectance);
    std::vector<Candidate> reflections = analysis::findReflections(view, peakHeight);
    analysis::Mask mask(count);
    for (const Candidate& r : reflections) mask.exclude(r.index + 1, r.extentEnd);
    mask.finish();
    // The front panel's reflection whose top lies before the fibre's start
    // (a launch fibre, or an origin after the front panel) is the
    // instrument's own dead zone, not an event of the link.
    const std::int64_t startIndex = std::clamp<std::int64_t>(indexOfPosition(record, fibreStart(record)), 0, count - 1);
    // A floor at or above the backscatter the fibre starts with is no floor
    // of this trace's noise (a file may store one on another scale).
    if (noiseFloor && *noiseFloor >= record.startLevel) noiseFloor.reset();
    const analysis::StepRange range = stepRange(view, mask, noiseFloor);
    std::vector<Candidate> steps = analysis::findSteps(view, mask, reflections, range, t.spliceLoss);
    reflectionsBeforeFalls(view, reflections, steps, peakHeight);
    reflectionsAtFeet(view, reflections, steps, peakHeight, t.endOfFibre);
    weakReflectionFeet(view, reflections, steps, peakHeight);
    std::optional<std::int64_t> launchFoot;
    if (!reflections.empty() && reflections.front().launch) launchFoot = reflections.front().index;
    if (!reflections.empty() && reflections.front().launch && reflections.front().top < startIndex) {
        view.frontPanelEnd = reflections.front().extentEnd;
        reflections.erase(reflections.begin());
    }

    const std::vector<Event> events = classify(record, view, merged(reflections, steps), t, peakHeight, line, range);
    for (const Event& e : events) {
        // The link starts at position 0: what lies wholly before it (the
        // front panel, a launch fibre) is no event of it, though its dead
        // zone kept the lines off.
        if (e.candidate.top < startIndex && e.candidate.index < startIndex && e.kind != AnalysedKind::fibreEnd)
            continue;
        if (e.kind == AnalysedKind::fibreEnd) analysis.fibreEnd = analysis.events.size();
        analysis.events.push_back(analysed(record, e, line));
    }
    // An echo's light bounces off the front panel, where the trace shows it,
    // else where the fibre starts; each of the three events placed on it
    // may be a sample off, and its rise in another event's tail more, so
    // within three samples or half a pulse.
    const std::int32_t echoOrigin = launchFoot ? analysis::markerAt(record, *launchFoot) : fibreStart(record);
    const auto echoTolerance = static_cast<std::int32_t>(std::max<std::int64_t>(
        3 * std::int64_t{record.sampleSpacing}, std::llround(pulseSamples / 2.0) * record.sampleSpacing));
    analysis::flagEchoes(analysis.events, echoOrigin, echoTolerance, t.spliceLoss);
    analysis.link = summariseLink(linkTrace, comparedEvents(analysis));
    analysis.noiseLevelDb = levelNoise.at(startIndex) / 1000.0;
    return analysis;
}

}  // namespace

const char* analysedKindName(AnalysedKind kind) {
    switch (kind) {
        case AnalysedKind::loss: return "loss";
        case AnalysedKind::gain: return "gain";
        case AnalysedKind::reflective: return "reflective";
        case AnalysedKind::fibreEnd: return "end";
        case AnalysedKind::echo: return "echo";
        case AnalysedKind::pastEnd: return "past end";
    }
    return "event";
}

AnalysisThresholds fileThresholds(const sor::SorFile& file) {
    AnalysisThresholds t;
    if (!file.fxd) return t;
    if (file.fxd->lossThreshold) t.spliceLoss = file.fxd->lossThreshold;
    if (file.fxd->reflectanceThreshold) t.reflectance = file.fxd->reflectanceThreshold;
    if (file.fxd->endOfFibreThreshold) t.endOfFibre = file.fxd->endOfFibreThreshold;
    return t;
}

TraceAnalysis analyseTrace(const TraceRecord& record, AnalysisThresholds thresholds,
                           std::optional<std::int32_t> noiseFloor, LineKind line) {
    return analyse(record, thresholds, noiseFloor, line, LinkTrace{});
}

TraceAnalysis analyseTrace(const TraceFile& file, AnalysisThresholds thresholds, LineKind line) {
    return analyse(*file.trace.get(), thresholds, file.trace.noiseFloor, line, linkTraceOf(file));
}

std::string analysedEventCode(const AnalysedEvent& e) {
    std::string code = "0F9999";
    if (e.reflectance || e.kind == AnalysedKind::reflective || e.kind == AnalysedKind::echo ||
        e.kind == AnalysedKind::pastEnd)
        code[0] = e.saturated ? '2' : '1';
    if (e.kind == AnalysedKind::fibreEnd) code[1] = 'E';
    if (e.kind == AnalysedKind::pastEnd || e.kind == AnalysedKind::echo) code[1] = 'O';
    return code;
}

std::vector<ComparedEvent> comparedEvents(const TraceAnalysis& analysis) {
    std::vector<ComparedEvent> out;
    for (std::size_t k = 0; k < analysis.events.size(); ++k) {
        const AnalysedEvent& e = analysis.events[k];
        ComparedEvent c;
        c.code = analysedEventCode(e);
        c.file.number = static_cast<std::uint16_t>(std::min<std::size_t>(k + 1, 65535));
        c.file.position = e.position;
        c.file.index = static_cast<std::int32_t>(e.index);
        c.file.reflective = c.code[0] != '0';
        c.file.saturated = e.saturated;
        c.file.endOfFibre = e.kind == AnalysedKind::fibreEnd;
        c.fibreEnd = analysis.fibreEnd == k;
        c.pastEnd = analysis.fibreEnd && k > *analysis.fibreEnd;
        c.measured = e.measured;
        c.attenuationBefore = e.attenuationBefore;
        if (!c.hasLineBefore()) c.lossCaveats.push_back(Caveat::noLineBefore);
        out.push_back(c);
    }
    return out;
}

}  // namespace otdr
