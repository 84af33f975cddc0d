// Where the fibre ends: the backscatter that follows each candidate, the
// fall into the noise, where a fibre end without reflection starts.
#include "analysis/fibre_end.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace otdr::analysis {
namespace {

// The steepest a fibre attenuates, level units per metre (2 dB/km): a
// trace falling faster than this over a stretch holds no backscatter.
constexpr double kFibreSlopePerM = 2000.0 / 1000.0;

// The farthest a line or a run of backscatter is taken, 0.01 m.
constexpr std::int64_t kReachCm = 100000;

}  // namespace

// A non-reflective fibre end's event point where the trace leaves the
// line before it for good, either way (a weak reflection at the end rises
// before the fall), by three deviations of that departure's own noise along
// the line (an instrument's smoothing makes neighbouring means wander
// together), then back to where it last lay within one, by the mean's
// length at most (the noise wanders together longer): the fall into the
// noise is steepest at its end, so the best ramp starts late. The trace is
// taken as the mean over a quarter pulse ending at the sample, which
// holds nothing of the fall before it starts: on the level scale the fall
// starts slowly, so a tolerance as large as one sample's noise would put
// the point late by a share of the pulse. Over fewer than four pulses
// since the event before (a connector a kilometre before the end under
// 2500 ns), the line's own slope is the wander's and the receiver's
// settling more than the fibre's: the slope is then the fibre's before
// that event, the level the stretch's.
Candidate refinedFibreEnd(const TraceView& view, Candidate end, std::int64_t notBefore,
                          std::optional<double> fibreSlope) {
    if (end.shape != Shape::step) return end;
    const std::int64_t half = view.pulse / 8;
    const std::int64_t to = end.index - view.pulse;
    const std::int64_t from = std::max({notBefore, to - std::max<std::int64_t>(64, 8 * view.pulse), std::int64_t{0}});
    if (to - from < 8) return end;
    analysis::FittedLine before = view.sums.line(from, to, to);
    if (fibreSlope && to - from < 4 * view.pulse) {
        before.slope = *fibreSlope;
        before.intercept = view.sums.mean(from, to) + *fibreSlope * static_cast<double>(to - from) / 2.0;
    }
    const std::int64_t limit = std::min(view.count - 1, end.index + view.stepGap());
    const auto departure = [&](std::int64_t j) {
        return before.intercept + before.slope * static_cast<double>(j - to) - view.sums.mean(j - 2 * half, j);
    };
    // The departure's own noise along the line: the means of an
    // instrument's smoothed trace wander together, more than independent
    // samples' would.
    double squares = 0.0;
    for (std::int64_t j = from + 2 * half; j <= to; ++j) squares += departure(j) * departure(j);
    const double drop =
        3.0 *
        std::max(1.0, std::sqrt(squares / static_cast<double>(std::max<std::int64_t>(1, to - from - 2 * half + 1))));
    // Where it leaves for good: back from the fall to the last two samples
    // in a row within the tolerance. The backscatter at the far end of a
    // long trace wanders by more than a short line's own residual shows
    // (0.07 dB over a pulse at 118 km under 2500 ns, KANLAN150), crossing
    // the tolerance and back well before the fall; the fall, or a weak
    // reflection's rise and fall, crosses the line in one step.
    const std::int64_t first = std::max(to, from + 2 * half);
    const auto onLine = [&](std::int64_t k) {
        return k - 1 >= first && std::abs(departure(k)) <= drop && std::abs(departure(k - 1)) <= drop;
    };
    std::int64_t j = limit;
    while (j > first && !onLine(j - 1)) --j;
    // Back from where it stands clear to where it last lay within one of
    // its deviations: the mean ending at a sample holds none after it, and
    // so crosses late by what the noise hides.
    const std::int64_t crossed = j;
    while (j > std::max({to, from + 2 * half, crossed - 2 * half}) && std::abs(departure(j - 1)) > drop / 3.0) --j;
    // Where the noise lies near the level's unit, the floor of both
    // tolerances, the mean's gains nothing and reaches the fall up to
    // `half` samples early: the first sample within that reach that itself
    // stands clear of the line says where.
    const double sampleDrop = 3.0 * std::max(1.0, view.sums.residualRms(from, to));
    if (sampleDrop <= 2.0 * drop)
        for (std::int64_t k = std::max(to, j - half); k <= std::min(limit, j + half); ++k)
            if (std::abs(before.intercept + before.slope * static_cast<double>(k - to) - view.sums.level(k)) >
                sampleDrop) {
                j = k;
                break;
            }
    end.index = end.top = std::max(from, j - 1);
    end.extentEnd = std::max(end.extentEnd, end.index);
    return end;
}

namespace {

// The line before candidate k: through the samples since the dead zone
// before it (at most 1 km), not valid with fewer than 8.
FittedLine lineBefore(const TraceView& view, const std::vector<Candidate>& events, std::size_t k,
                      std::int64_t frontPanelEnd) {
    const std::int64_t to = events[k].index - 2;
    const std::int64_t reach =
        std::max<std::int64_t>(64, kReachCm / std::max<std::int64_t>(1, std::llround(view.spacing)));
    const std::int64_t from = std::max((k ? events[k - 1].extentEnd : frontPanelEnd) + 3, to - reach);
    if (to - from < 8) return {};
    FittedLine line = view.sums.line(from, to, events[k].index);
    // A slope steeper than any fibre's is a receiver's tail still falling
    // (or ringing) between reflections a few pulses apart, not the
    // backscatter's: drawn on past the event it would set the stretch after
    // it many dB off (naseriax-3: 6 dB, the end put on a connector 50 m
    // early). The line keeps the fibre's steepest slope through the
    // stretch's middle.
    const double fibre = kFibreSlopePerM * view.spacing / 100.0;
    if (line.valid && std::abs(line.slope) > fibre) {
        const double middle = static_cast<double>(from + to) / 2.0 - static_cast<double>(events[k].index);
        const double level = line.intercept + line.slope * middle;
        line.slope = std::clamp(line.slope, -fibre, fibre);
        line.intercept = level - line.slope * middle;
    }
    return line;
}

// The fibre's slope before event k (level units per sample), from the
// stretch since the event before it, over up to 8 pulses; none for a
// stretch shorter than 4 pulses, whose slope is the backscatter's wander
// as much as the fibre's.
std::optional<double> slopeBefore(const TraceView& view, const std::vector<Candidate>& events, std::size_t k,
                                  std::int64_t frontPanelEnd) {
    if (k >= events.size()) return std::nullopt;
    const std::int64_t to = events[k].index - 2;
    const std::int64_t from = std::max((k ? events[k - 1].extentEnd : frontPanelEnd) + 3, to - 8 * view.pulse);
    if (to - from < 4 * view.pulse) return std::nullopt;
    return view.sums.line(from, to, to).slope;
}

// Whether the stretch [from, to] may be backscatter: most of its windows do.
bool onSignal(const TraceWindows& windows, std::int64_t from, std::int64_t to) {
    std::int64_t in = 0, all = 0;
    for (std::int64_t w = std::max<std::int64_t>(0, from / windows.stride);
         w < windows.count() && windows.first(w) <= to; ++w) {
        if (windows.last(w) > to || windows.first(w) < from) continue;
        ++all;
        in += windows.signal(w) ? 1 : 0;
    }
    return all == 0 || 2 * in > all;
}

// The first run of `least` windows or more that may be backscatter, from
// window `w` on, none of them within a candidate's event point and dead
// zone (a reflection's receiver tail is smooth, and falls away): its first
// window, or -1.
std::int64_t firstRun(const TraceWindows& windows, const std::vector<Candidate>& events, std::int64_t w,
                      std::int64_t least) {
    auto next = events.begin();
    for (std::int64_t run = 0; w < windows.count(); ++w) {
        while (next != events.end() && next->extentEnd < windows.first(w)) ++next;
        const bool inEvent = next != events.end() && next->index <= windows.last(w);
        run = windows.signal(w) && !inEvent ? run + 1 : 0;
        if (run >= least) return w - least + 1;
    }
    return -1;
}

// Whether `least` windows in a row from window `from` up to `before` lie
// on the scale's floor.
bool floorBefore(const TraceWindows& windows, std::int64_t from, std::int64_t before, std::int64_t least) {
    std::int64_t run = 0;
    for (std::int64_t w = std::max<std::int64_t>(0, from); w < before && run < least; ++w)
        run = windows.floorish[static_cast<std::size_t>(w)] ? run + 1 : 0;
    return run >= least;
}

// Whether backscatter continues after candidate k: the first run past its
// dead zone that neither falls nor rises faster than a fibre attenuates
// over up to 1 km (2 dB/km, and three standard errors of the run's slope)
// lies within the end-of-fibre threshold of its line: a receiver's tail
// may start within the threshold, but falls away.
bool continuesAfter(const TraceView& view, const TraceWindows& windows, const std::vector<Candidate>& events,
                    std::size_t k, const FittedLine& line, double endOfFibre, std::int64_t least) {
    std::int64_t from = (events[k].extentEnd + 1 + windows.stride - 1) / windows.stride;
    // Too close to the trace's end for a run: where the trace ends on the
    // fibre, the trace ends there, not the fibre; where it ends in the
    // noise, this is the last event before it.
    if (from + least > windows.count()) return !windows.noiseCeiling;
    const std::int64_t reach = kReachCm / std::max<std::int64_t>(1, std::llround(view.spacing));
    const double fibre = kFibreSlopePerM * view.spacing / 100.0;  // level units per sample
    // A run cut short by the next candidate that falls faster than a fibre
    // may be this event's receiver still settling: the backscatter is then
    // sought past that candidate, a few candidates on at most.
    for (int tries = 0; tries < 4; ++tries) {
        const std::int64_t run = firstRun(windows, events, from, least);
        if (run < 0) return false;
        // No backscatter reaches the scale's floor: where the trace lies
        // there for a run of windows before the run found, the fibre has
        // ended, whatever stands smooth after (past-end reflections' tails,
        // what an instrument appends past its range).
        if (floorBefore(windows, from, run, least)) return false;
        // On to a pulse and a settling before the next candidate at most:
        // its step would tilt the run, and so would its rise, which a
        // receiver's rounding (or a weak reflection just before it) starts
        // before its foot (gotdr__3: 1.3 dB over the last pulse before the
        // end's reflection tilted the run after a splice, which was taken
        // as the end 214 m early).
        const auto next = std::find_if(events.begin(), events.end(),
                                       [&](const Candidate& c) { return c.index > windows.first(run); });
        const std::int64_t stop = next == events.end() ? view.count : next->index - view.pulse - view.lag;
        std::int64_t runEnd = run + least - 1;
        while (runEnd + 1 < windows.count() && windows.signal(runEnd + 1) && windows.last(runEnd + 1) < stop &&
               windows.last(runEnd + 1) - windows.first(run) <= reach)
            ++runEnd;
        const std::int64_t a = windows.first(run), b = windows.last(runEnd);
        const FittedLine after = view.sums.line(a, b, a);
        const double n = static_cast<double>(b - a + 1);
        const double slopeError = view.sums.residualRms(a, b) * std::sqrt(12.0 / (n * (n * n - 1.0)));
        if (std::abs(after.slope) <= fibre + 3.0 * slopeError) {
            if (!line.valid) return true;
            const std::int64_t centre = windows.first(run) + windows.length / 2;
            const double level = after.intercept + after.slope * static_cast<double>(centre - a);
            const double fall = line.intercept + line.slope * static_cast<double>(centre - events[k].index) - level;
            return std::abs(fall) < endOfFibre;
        }
        const bool cutByCandidate =
            next != events.end() && runEnd + 1 < windows.count() && windows.last(runEnd + 1) >= stop;
        if (!cutByCandidate) return false;
        from = (next->extentEnd + 1 + windows.stride - 1) / windows.stride;
    }
    return false;
}

// The last sample of the last run that may be backscatter ending before
// window `before`, less its last windows while they fall faster than any
// fibre attenuates (2 dB/km, and three deviations of the differences of
// neighbouring windows along the run): the fall into the noise. -1 for
// none.
std::int64_t backscatterEnd(const TraceView& view, const TraceWindows& windows, std::int64_t least,
                            std::int64_t before) {
    std::int64_t w = std::min(windows.count(), before) - 1;
    while (w >= 0) {
        if (!windows.signal(w)) {
            --w;
            continue;
        }
        std::int64_t first = w;
        while (first > 0 && windows.signal(first - 1)) --first;
        if (w - first + 1 >= least) {
            // The noise of a difference of neighbouring windows' means, from
            // their spread along the run (robust to the fall at its end):
            // a noise correlated from sample to sample moves whole windows.
            std::vector<double> steps;
            for (std::int64_t k = first + 1; k <= w; ++k)
                steps.push_back(windows.means[static_cast<std::size_t>(k - 1)] -
                                windows.means[static_cast<std::size_t>(k)]);
            const BlockNoise spread(steps, static_cast<std::int64_t>(steps.size()), 0.0);
            const double allowed =
                kFibreSlopePerM * static_cast<double>(windows.stride) * view.spacing / 100.0 + 3.0 * spread.at(0);
            while (w > first &&
                   windows.means[static_cast<std::size_t>(w - 1)] - windows.means[static_cast<std::size_t>(w)] >
                       allowed)
                --w;
            return windows.last(w);
        }
        w = first - 1;
    }
    return -1;
}

}  // namespace

FibreEnd findFibreEnd(const NoiseModel& model, const Candidates& candidates, const AnalysisThresholds& t) {
    FibreEnd out;
    out.events = candidates.events;
    const TraceView& view = model.view;
    const TraceWindows& windows = model.windows;
    if (windows.count() == 0) return out;
    constexpr std::int64_t kLeast = 3;
    std::optional<std::size_t> end;
    std::vector<FittedLine> lines(out.events.size());
    for (std::size_t k = 0; k < out.events.size() && !end; ++k) {
        lines[k] = lineBefore(view, out.events, k, candidates.frontPanelEnd);
        if (lines[k].valid) {
            const std::int64_t to = out.events[k].index - 2;
            if (!onSignal(windows, to - std::max<std::int64_t>(64, windows.length * 2), to)) lines[k] = {};
        }
        if (!lines[k].valid && k > 0) {
            // In the tail of the one before: its line, carried on.
            const FittedLine& before = lines[k - 1];
            if (before.valid) {
                lines[k] = before;
                lines[k].intercept += before.slope * static_cast<double>(out.events[k].index - out.events[k - 1].index);
            }
        }
        if (out.events[k].launch) continue;
        if (!continuesAfter(view, windows, out.events, k, lines[k], t.endOfFibre, kLeast)) end = k;
    }
    // The trace may have fallen into the noise before the candidate that
    // no backscatter follows (a past-end reflection, an echo): the end is
    // then that fall.
    // A step found where the end's reflection starts to rise, or just
    // before it, is that reflection's: the reflection is the end.
    const std::int64_t close = view.pulse + 2 * view.lag + 2 * windows.length;
    while (end && *end + 1 < out.events.size() && out.events[*end + 1].shape == Shape::reflection &&
           out.events[*end].shape == Shape::step && out.events[*end + 1].index - out.events[*end].index <= close)
        ++*end;
    std::int64_t last = -1;
    if (end) {
        const std::int64_t before = backscatterEnd(view, windows, kLeast, out.events[*end].index / windows.stride + 1);
        // Fallen: between the last backscatter and the candidate the trace
        // lies half the end-of-fibre threshold under that backscatter's
        // last window.
        const std::int64_t index = out.events[*end].index;
        if (before >= 0 && index - before > windows.stride) {
            const double level =
                windows.means[static_cast<std::size_t>((before - windows.length + 1) / windows.stride)];
            if (view.sums.mean(before + 1, index - 1) < level - t.endOfFibre / 2.0) last = before;
        }
    } else if (windows.noiseCeiling) {
        last = backscatterEnd(view, windows, kLeast, windows.count());
    }
    if (last >= 0 || !end) {
        if (last < 0) return out;
        Candidate fall;
        fall.shape = Shape::step;
        // Its first sample 1 dB under the backscatter's last window, less
        // the pulse: refinedFibreEnd walks on from there to where the
        // trace leaves the line.
        const double level = windows.means[static_cast<std::size_t>((last - windows.length + 1) / windows.stride)];
        std::int64_t under = std::max<std::int64_t>(0, last - windows.length + 1);
        while (under < view.count - 1 && view.sums.level(under) > level - 1000.0) ++under;
        fall.index = fall.top = std::max<std::int64_t>(0, under - view.pulse);
        fall.extentEnd = std::min(view.count - 1, last + windows.length);
        fall.uncertaintySamples = view.pulseSamples / 4.0;
        const auto at = std::lower_bound(out.events.begin(), out.events.end(), fall.index,
                                         [](const Candidate& c, std::int64_t i) { return c.index < i; });
        end = static_cast<std::size_t>(at - out.events.begin());
        // A candidate standing on the fall's first sample is that fall.
        if (at == out.events.end() || at->index != fall.index) out.events.insert(at, fall);
    }
    Candidate& e = out.events[*end];
    if (e.shape == Shape::step) {
        const std::int64_t notBefore = (*end ? out.events[*end - 1].extentEnd : candidates.frontPanelEnd) + 1;
        const std::optional<double> fibreSlope =
            *end ? slopeBefore(view, out.events, *end - 1, candidates.frontPanelEnd) : std::nullopt;
        const Candidate refined = refinedFibreEnd(view, e, notBefore, fibreSlope);
        // The point stays between the events beside it.
        if ((*end == 0 || refined.index > out.events[*end - 1].index) &&
            (*end + 1 == out.events.size() || refined.index < out.events[*end + 1].index))
            e = refined;
    }
    out.endIndex = e.index;
    return out;
}

}  // namespace otdr::analysis
