// Where a step starts: the ramp a pulse makes between the lines before and
// after it, straight in power whatever the step's size, fitted to the
// samples; then the top of the trace's last rise before the fall.
#include "analysis/step_start.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace otdr::analysis {
namespace {

// The furthest a step's point walks back from the fitted ramp's start to
// the top of the trace's last rise (fallStart), 0.01 m.
constexpr double kLongestWalkBack = 3000.0;
// The share of the pulse the walk goes back at most: half where the
// sample-scale lead (roundedStart) makes up for the rounding, three
// quarters where the fitted ramp resolves the fall (fallStart).
constexpr double kShortPulseWalk = 0.5;
constexpr double kResolvedWalk = 0.75;
// The pulse, in samples, from which a fitted ramp resolves where a fall
// starts, so that no lead for the receiver's rounding at the samples'
// scale is taken (roundedStart).
constexpr double kResolvedRamp = 8.0;

// The share of a step's change of power by which the trace has visibly
// left the line before it.
constexpr double kDepartureShare = 0.02;
// A line fits its samples when their residual is at most this many times
// the trace's sample noise.
constexpr double kStraightLine = 1.5;

// A least-squares line through [from, to] with t measured from `origin`,
// and its residual sum of squares.
struct LineFit {
    double intercept = 0.0;
    double slope = 0.0;
    double residual = INFINITY;
};

LineFit fitLine(const TraceView& trace, std::int64_t from, std::int64_t to, std::int64_t origin) {
    const WindowSums s = trace.sums.window(from, to, origin);
    const double sxx = s.tt - s.t * s.t / s.n;
    if (!(sxx > 0.0)) return {};
    const double sxy = s.ty - s.t * s.y / s.n;
    const double slope = sxy / sxx;
    const double syy = s.yy - s.y * s.y / s.n;
    return {(s.y - slope * s.t) / s.n, slope, std::max(0.0, syy - sxy * slope)};
}

// The model of a step under a pulse: the line before up to the event
// point k, the line after from k + ramp on, each fitted to its own samples
// as the measurement fits them, and between them the level of the power
// that moves linearly from one line's to the other's, as the pulse passes
// the event: a straight ramp in power, which on the level scale falls ever
// faster the larger the step. Its residual over [from, to], the ramp's
// samples taken at most 64 evenly spread; `height` is the first line less
// the second at k, level units.
struct RampFit {
    double residual = INFINITY;
    double height = 0.0;
};

RampFit rampFit(const TraceView& trace, std::int64_t k, std::int64_t ramp, std::int64_t from, std::int64_t to) {
    if (k - from < 2 || to - (k + ramp) < 2) return {};
    const LineFit before = fitLine(trace, from, k, k), after = fitLine(trace, k + ramp, to, k);
    if (!std::isfinite(before.residual) || !std::isfinite(after.residual)) return {};
    const std::int64_t stride = std::max<std::int64_t>(1, ramp / 64);
    // The second line's power over the first's, 10^((second - first) /
    // 5000), changes by a constant factor from one sample to the next.
    const double perLevel = std::log(10.0) / 5000.0;
    double ratio = std::exp(perLevel * (after.intercept - before.intercept + (after.slope - before.slope)));
    const double ratioStep = std::exp(perLevel * (after.slope - before.slope) * static_cast<double>(stride));
    double rampResidual = 0.0;
    for (std::int64_t j = k + 1; j < k + ramp; j += stride, ratio *= ratioStep) {
        const double r = static_cast<double>(j - k) / static_cast<double>(ramp);
        const double level =
            before.intercept + before.slope * static_cast<double>(j - k) + 5000.0 * std::log10((1.0 - r) + r * ratio);
        const double d = trace.sums.level(j) - level;
        rampResidual += d * d * static_cast<double>(stride);
    }
    return {before.residual + after.residual + rampResidual, before.intercept - after.intercept};
}

// The departure from the line before at which the trace has visibly left
// it: 2% of the power the step takes away (or adds). For a small step that
// is 2% of the step; a fall of many dB starts as slowly in power as a small
// one but shows its first 2% as far less than 2% of its level drop, which
// the logarithm saves for the end of the fall.
double departureTolerance(double height) {
    return std::abs(5000.0 * std::log10(1.0 + kDepartureShare * (std::pow(10.0, -height / 5000.0) - 1.0)));
}

// The noise of the mean over [j - half, j + half] along [from, to], from
// the second differences of such means a mean's width apart (a line and a
// slow bend leave them near 0), so that it holds noise correlated from
// sample to sample, as an instrument's smoothing leaves it, which the
// single samples' second differences miss.
double meanNoise(const TraceView& trace, std::int64_t from, std::int64_t to, std::int64_t half) {
    const std::int64_t width = 2 * half + 1;
    double squares = 0.0;
    std::int64_t count = 0;
    for (std::int64_t j = from + half + width; j + width + half <= to; ++j) {
        const double curve =
            trace.sums.mean(j - half, j + half) - (trace.sums.mean(j - width - half, j - width + half) +
                                                   trace.sums.mean(j + width - half, j + width + half)) /
                                                      2.0;
        squares += curve * curve;
        ++count;
    }
    return count ? std::sqrt(squares / (1.5 * static_cast<double>(count))) : 0.0;
}

// The lines of the model: each one's level at the foot k and its slope per
// sample.
struct FootLines {
    double before = 0.0, beforeSlope = 0.0, after = 0.0, afterSlope = 0.0;
};

// The model of a reflection at a step's foot under a pulse: the line before
// up to the foot k, the line after from where the pulse and twice the
// receiver's settling have passed, and between them the power moving from
// the one line's to the other's while the pulse passes the event, plus
// the reflection's power, a share of the backscatter at the event for the
// pulse's length, both through the receiver: a single pole that settles
// to e^-3 within 3/8 of the pulse, the settling every other fit here
// allows. The share is fitted by least squares on the level scale,
// linearised about 0 (a reflection that rises by less than its loss ramps
// in is a share of a few percent); `pure` is the residual of the same
// model without a reflection.
struct FootFit {
    double residual = INFINITY;
    double pure = INFINITY;
    double share = 0.0;
};

// The model's power over the transition (k, k + pulse + 2 lag), relative to
// the line before, without the reflection (`base`) and per unit of its
// share (`box`), both through the receiver, for the event at k + fraction.
struct Transition {
    std::vector<double> base, box;
};

constexpr double kPerLevel = 2.302585092994046 / 5000.0;  // ln(10) / 5000: power per level unit

Transition transition(const TraceView& trace, std::int64_t k, double fraction, const FootLines& lines) {
    const std::int64_t settled = k + trace.pulse + 2 * trace.lag;
    // The settling unrounded: 3/8 of the pulse, three time constants.
    const double gain = 1.0 - std::exp(-3.0 / std::max(1.0, trace.pulseSamples * 3.0 / 8.0));
    // The fibre attenuates over the pulse: the share of a sample's light
    // from past the event, t samples on, is (e^(ct) - 1) / (e^(cP) - 1)
    // for a backscatter falling as e^(-cy), not t / P (which over a 1 km
    // pulse of 0.3 dB/km bends a 1 dB step's ramp by half a percent of the
    // power, more than a weak reflection adds). The reflection's power is
    // a share of the backscatter at the event, which the line before falls
    // below along the pulse.
    const double c = -kPerLevel * lines.beforeSlope;
    const double whole = std::expm1(c * trace.pulseSamples);
    Transition out;
    double base = 1.0, box = 0.0;
    for (std::int64_t j = k + 1; j < settled; ++j) {
        const double u = static_cast<double>(j - k), t = u - fraction;
        const double r = t >= trace.pulseSamples                   ? 1.0
                         : std::abs(c * trace.pulseSamples) < 1e-9 ? t / trace.pulseSamples
                                                                   : std::expm1(c * t) / whole;
        const double ratio =
            std::exp(kPerLevel * (lines.after - lines.before + (lines.afterSlope - lines.beforeSlope) * u));
        base += gain * ((1.0 - r) + r * ratio - base);
        box += gain * ((t <= trace.pulseSamples ? std::exp(c * t) : 0.0) - box);
        out.base.push_back(base);
        out.box.push_back(box);
    }
    return out;
}

FootFit footFit(const TraceView& trace, std::int64_t k, double fraction, std::int64_t from, std::int64_t to) {
    const std::int64_t settled = k + trace.pulse + 2 * trace.lag;
    if (k - from < 8 || to - settled < 8) return {};
    const LineFit before = fitLine(trace, from, k, k), after = fitLine(trace, settled, to, k);
    if (!std::isfinite(before.residual) || !std::isfinite(after.residual)) return {};
    const FootLines lines{before.intercept, before.slope, after.intercept, after.slope};
    const Transition shape = transition(trace, k, fraction, lines);
    double gd = 0.0, gg = 0.0, dd = 0.0;
    for (std::size_t n = 0; n < shape.base.size(); ++n) {
        const double u = static_cast<double>(n + 1);
        const double d = trace.sums.level(k + 1 + static_cast<std::int64_t>(n)) -
                         (before.intercept + before.slope * u + std::log(shape.base[n]) / kPerLevel);
        const double g = shape.box[n] / shape.base[n] / kPerLevel;
        gd += g * d;
        gg += g * g;
        dd += d * d;
    }
    FootFit fit;
    fit.pure = before.residual + after.residual + dd;
    fit.share = gg > 0.0 ? std::max(0.0, gd / gg) : 0.0;
    fit.residual = fit.pure - fit.share * gd;
    return fit;
}

// Where the trace visibly leaves the line before, for a trace whose
// samples' noise is independent: the fitted ramp starts where a straight
// ramp in power would; a receiver that settles slowly rounds the ramp's
// first samples off, and the fit then starts it late, while the trace
// itself leaves the line before earlier, by at most that settling. Where
// the noise lets a small departure show (below a fifth of the step), the
// event point is the last sample, back from the ramp's start and no
// earlier than the settling allows, whose neighbourhood (the mean over an
// eighth of a pulse either side) still lies within departureTolerance (or 2
// deviations of that mean's noise) of the line through the samples before
// the settling. A bend of the trace further back, or the tail of an event
// before, is no part of this one. In more noise the fitted ramp's start
// stands.
std::int64_t visibleKnee(const TraceView& trace, std::int64_t from, const Knee& knee) {
    const std::int64_t half = trace.pulse / 8;
    const std::int64_t earliest = knee.index - trace.lag;
    const std::int64_t lineTo = earliest - half;
    const std::int64_t lineFrom = std::max(from, lineTo - std::max<std::int64_t>(32, 4 * trace.pulse));
    if (lineTo - lineFrom + 1 < std::max<std::int64_t>(16, trace.pulse)) return knee.index;
    // The departure is read against the line only where the line fits its
    // samples to their own noise: where the trace bends or ripples by more
    // (a neighbour's tail, a slow bend), any departure from it would pass
    // for the event's start.
    if (!(trace.sums.residualRms(lineFrom, lineTo) <= kStraightLine * meanNoise(trace, lineFrom, lineTo, 0)))
        return knee.index;
    const FittedLine before = trace.sums.line(lineFrom, lineTo, knee.index);
    const double sigma = meanNoise(trace, lineFrom, lineTo, half);
    if (!(2.0 * sigma <= 0.2 * std::abs(knee.height))) return knee.index;
    const double tolerance = std::max(departureTolerance(knee.height), 2.0 * sigma);
    const double sign = knee.height >= 0.0 ? 1.0 : -1.0;
    const auto departure = [&](std::int64_t j) {
        return sign * (before.intercept + before.slope * static_cast<double>(j - knee.index) -
                       trace.sums.mean(j - half, j + half));
    };
    // A fit that starts a large step's ramp early (the pulse's fall rounded
    // at both ends) still has the trace on the line at its start: where the
    // tolerance is the step's own, well above the noise, the point moves on
    // to the last sample within it, as far as the settling.
    const std::int64_t latest = std::min(trace.count - 1 - half, knee.index + trace.lag);
    std::int64_t j = std::min(latest, knee.index);
    if (departure(j) <= tolerance && 4.0 * sigma <= tolerance) {
        while (j < latest && departure(j + 1) <= tolerance) ++j;
        return j;
    }
    while (j > earliest && departure(j) > tolerance) --j;
    return j;
}

// Whether neighbouring samples move together along [from, to]: the noise
// of a mean of three is at least 0.8 of one sample's (independent samples
// give 0.58, and the white noise of the simulator's plain receiver 0.57 on
// the median). Real traces' noise is so, an instrument's smoothing (the
// ratio's median is 3.0 on the development files, 1.6 on the
// confirmation ones, three quarters of them over 0.83), and there the
// trace's tops and dips are its own shape, several samples wide; in
// independent noise a top is one sample's noise.
bool movesTogether(const TraceView& trace, std::int64_t from, std::int64_t to) {
    return meanNoise(trace, from, to, 1) >= 0.8 * meanNoise(trace, from, to, 0);
}

// How far before a straight ramp's start a receiver's rounding at the
// scale of the samples starts the fall, samples: 2.5 deviations of a
// rounding of 0.9 spacing and 1 ns (0.1 m), where an instrument answers
// after the light arrives, at most half a pulse. Reflections on the shared
// files rise over 0.5 to 0.8 pulse under pulses of 3 to 6 samples (the
// simulator's calibration note), and their tables put a step 1.5 to 2
// samples before its fitted ramp's start (PON, JDSU_MTS6000, FTB-7400,
// 4126), where the tops are under a sample apart. None under a pulse of
// kResolvedRamp samples or more, whose fitted ramp resolves where the fall
// starts: there the tables put the event at its start or after it (2500 ns
// at 5.1 m: -0.03 pulse on the median; DASDAE's 50 ns at 0.26 m: 2 to 3
// samples after it), and the lead put those points 4 to 5 samples early.
std::int64_t roundedStart(const TraceView& trace) {
    if (trace.pulseSamples >= kResolvedRamp) return 0;
    const double samples = 0.9, ns = 10.0 / trace.spacing;
    const double deviation = std::sqrt(samples * samples + ns * ns);
    return std::llround(std::min(trace.pulseSamples / 2.0, 2.5 * deviation));
}

}  // namespace

// Walking back from the fitted ramp's start, the trace (the mean of three
// samples) keeps rising towards the line before while the fall is still
// under way; where it stops, at the top of the last rise before the fall,
// the fall starts as a reader sees it, and as instruments place the event:
// the backscatter's wander and a receiver's rounding make that top lie up
// to a few samples before the ramp's start (under 500 ns at 2.55 m the
// files' points sit 0.19 pulse before the fitted ramps' starts, and 0.01
// pulse from the last tops on the median, but 10 of 63 more than half a
// pulse before it, all but one within 0.66 pulse, where a walk of half a
// pulse fell back on the ramp's start or stopped on a lesser top within
// the fall). The walk goes back
// three quarters of a pulse at most where the fitted ramp resolves the
// fall (a pulse of 8 samples or more), half a pulse under shorter ones
// (where the sample-scale lead makes up for the rounding, and a longer
// walk put 100 ns steps at 1.28 m 2 samples early), and 30 m
// (kLongestWalkBack) in either case: a trace that keeps rising that far
// shows the fibre's own slope (steep per sample under long pulses and
// coarse spacings, where the files put the event at the ramp's start), and
// the rounding the walk makes up for is the receiver's, of a fixed time,
// not a fraction of the pulse: under 2500 ns at 5.1 m the files put the
// event at the fitted ramp's start (-0.03 pulse on the median), and a walk
// of up to half a pulse (125 m) stopped on the wander's tops 60 to 130 m
// before it. Only where neighbouring samples move together (movesTogether). The point lies at least as far back as a
// receiver's rounding at the scale of the samples starts the fall, under
// pulses of fewer than 8 samples (roundedStart).
std::int64_t fallStart(const TraceView& trace, std::int64_t from, const Knee& knee) {
    const std::int64_t lineTo = std::max(from, knee.index - trace.pulse / 2);
    const std::int64_t lineFrom = std::max(from, lineTo - std::max<std::int64_t>(32, 4 * trace.pulse));
    if (lineTo - lineFrom < 16) return knee.index;
    if (!movesTogether(trace, lineFrom, lineTo)) return visibleKnee(trace, from, knee);
    const double sign = knee.height >= 0.0 ? 1.0 : -1.0;
    const auto level = [&](std::int64_t j) {
        return sign * trace.sums.mean(std::max<std::int64_t>(0, j - 1), std::min(trace.count - 1, j + 1));
    };
    const double share = trace.pulseSamples >= kResolvedRamp ? kResolvedWalk : kShortPulseWalk;
    const double walk = std::min(share * trace.pulseSamples, kLongestWalkBack / trace.spacing);
    const std::int64_t limit = std::max(from + 1, knee.index - static_cast<std::int64_t>(walk));
    std::int64_t j = std::min(trace.count - 2, knee.index + 1);
    while (j > limit && level(j - 1) >= level(j)) --j;
    const std::int64_t top = j > limit ? j : knee.index;
    return std::max(from, std::min(top, knee.index - roundedStart(trace)));
}

// The ramp start and length that fit best, searched from coarse to fine
// steps around the detection.
Knee locateKnee(const TraceView& trace, std::int64_t detected, std::int64_t window, std::int64_t first,
                std::int64_t last) {
    const std::int64_t gap = trace.stepGap();
    const std::int64_t from = std::max(detected - gap - window, first);
    const std::int64_t to = std::min(detected + 2 * gap + window, last);
    if (to - from < 4) return {detected, trace.pulse + trace.lag, 0.0};
    const std::int64_t base = trace.pulse + trace.lag;
    Knee best{detected, base, 0.0};
    double bestResidual = INFINITY;
    // Straight ramps of a pulse, a pulse and the settling, and twice that
    // (a slow receiver spreads the fall). A ramp through a single-pole
    // receiver fits the falls of real traces no better (their falls are
    // straight ramps of a pulse, rounded symmetrically if at all) and starts
    // them early: 2500 ns steps up to a fifth of a pulse before the knee.
    for (const std::int64_t ramp : {trace.pulse, base, 2 * base}) {
        const std::int64_t reach = std::max(gap, window / 8);
        std::int64_t lo = std::max(from + 1, detected - reach), hi = std::min(to - ramp - 1, detected + reach);
        std::int64_t stride = std::max<std::int64_t>(1, (hi - lo + 1) / 32);
        std::int64_t bestK = -1;
        while (lo <= hi) {
            double stageBest = INFINITY;
            for (std::int64_t k = lo; k <= hi; k += stride) {
                const RampFit fit = rampFit(trace, k, ramp, from, to);
                if (fit.residual < stageBest) {
                    stageBest = fit.residual;
                    bestK = k;
                }
                if (fit.residual < bestResidual) {
                    bestResidual = fit.residual;
                    best = {k, ramp, fit.height};
                }
            }
            if (stride == 1 || bestK < 0) break;
            lo = std::max(lo, bestK - stride);
            hi = std::min(hi, bestK + stride);
            stride = std::max<std::int64_t>(1, stride / 16);
        }
    }
    return best;
}

// The foot searched from a pulse before the event point, up to it for the
// reflection (whose power holds the trace up at the ramp's start, so that
// a pure ramp fitted to it starts late, never early) and up to the
// settling after it for the pure step (whose event point may lie before
// its fitted start by as much), coarse to fine, over the same samples for every foot,
// then between samples: the event lies anywhere between two, and a ramp
// placed half a sample off is off by half its fall per sample all along,
// which the reflection's power would otherwise take up. Each model at its
// own best foot, so that the reflection's gain in fit is not the pure
// step's misplacement.
std::optional<FootReflection> reflectionAtFoot(const TraceView& trace, std::int64_t index, std::int64_t from,
                                               std::int64_t to) {
    const std::int64_t window = std::max<std::int64_t>(16, 2 * trace.pulse);
    const std::int64_t settling = trace.pulse + 2 * trace.lag;
    const std::int64_t lo0 = std::max(from, index - trace.pulse - window);
    const std::int64_t hi0 = std::min(to, index + settling + window);
    const std::int64_t first = std::max(lo0 + 8, index - trace.pulse);
    const std::int64_t latest = hi0 - settling - 8;
    if (first > std::min(latest, index)) return std::nullopt;
    struct Best {
        double residual = INFINITY;
        std::int64_t k = -1;
        FootFit fit;
    };
    const auto search = [&](bool reflection) {
        const auto value = [&](const FootFit& f) { return reflection ? f.residual : f.pure; };
        const std::int64_t last = std::min(latest, reflection ? index : index + trace.lag);
        Best best;
        std::int64_t lo = first, hi = last;
        std::int64_t stride = std::max<std::int64_t>(1, (hi - lo + 1) / 32);
        while (lo <= hi) {
            std::int64_t stageK = -1;
            double stageBest = INFINITY;
            for (std::int64_t k = lo; k <= hi; k += stride) {
                const FootFit fit = footFit(trace, k, 0.5, lo0, hi0);
                if (value(fit) < stageBest) {
                    stageBest = value(fit);
                    stageK = k;
                }
            }
            if (stageK < 0) break;
            best.k = stageK;
            if (stride == 1) break;
            lo = std::max(lo, stageK - stride);
            hi = std::min(hi, stageK + stride);
            stride = std::max<std::int64_t>(1, stride / 8);
        }
        if (best.k < 0) return best;
        const std::int64_t around = best.k;
        for (std::int64_t k = std::max(first, around - 1); k <= std::min(last, around + 1); ++k)
            for (int eighth = 0; eighth < 8; ++eighth) {
                const double fraction = eighth / 8.0;
                const FootFit fit = footFit(trace, k, fraction, lo0, hi0);
                if (value(fit) < best.residual) best = {value(fit), k, fit};
            }
        return best;
    };
    const Best pure = search(false), reflection = search(true);
    if (pure.k < 0 || reflection.k < 0) return std::nullopt;
    FootReflection out;
    out.foot = reflection.k;
    out.height = 5000.0 * std::log10(1.0 + reflection.fit.share);
    out.gain = pure.residual - reflection.residual;
    // The noise of a mean over half a pulse on the line before.
    out.noise = meanNoise(trace, lo0, reflection.k, std::max<std::int64_t>(1, trace.pulse / 4));
    return out;
}

}  // namespace otdr::analysis
