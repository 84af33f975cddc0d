// Two-sided least-squares step detection: at each sample a line with one
// slope through a window before it and a window after the pulse's ramp,
// the step being the difference of their levels; at window lengths growing
// by 4, so that strong events close together separate on short windows
// and weak ones rise out of the noise on long ones. The noise of the
// statistic is estimated on the trace; the event point is then the start
// of the ramp that fits the samples best.
#include "analysis/steps.h"

#include <algorithm>
#include <cmath>

namespace otdr::analysis {
namespace {

// 5 standard deviations, as for the edges.
constexpr double kStepSigmas = 5.0;
constexpr std::int64_t kLongestWindow = 4096;
constexpr std::int64_t kWindowGrowth = 4;

struct Scale {
    std::int64_t window = 0;
    std::int64_t stride = 1;
};

std::vector<Scale> scalesFor(const TraceView& trace, std::int64_t limit) {
    std::vector<Scale> scales;
    const std::int64_t longest = std::min(kLongestWindow, (limit + 1) / 3);
    for (std::int64_t w = std::max<std::int64_t>(8, 2 * trace.pulse); w <= longest; w *= kWindowGrowth)
        scales.push_back({w, std::max<std::int64_t>(1, w / 16)});
    if (scales.empty() && longest >= 4) scales.push_back({longest, 1});
    return scales;
}

// The step at sample i over windows of `window` samples, NaN where either
// window lacks a third of its samples (masked, or outside the trace).
double stepAt(const TraceView& trace, const Mask& mask, std::int64_t i, std::int64_t window, std::int64_t limit) {
    const std::int64_t least = std::max<std::int64_t>(3, window / 3);
    if (i < 0 || i > limit || mask.excluded(i)) return NAN;
    const std::int64_t leftFrom = std::max(i - window + 1, mask.runStart(i));
    std::int64_t rightFrom = i + trace.stepGap();
    if (rightFrom > limit) return NAN;
    if (mask.excluded(rightFrom)) rightFrom = mask.runEnd(rightFrom) + 1;
    if (rightFrom > limit) return NAN;
    const std::int64_t rightTo = std::min({rightFrom + window - 1, mask.runEnd(rightFrom), limit});
    if (i - leftFrom + 1 < least || rightTo - rightFrom + 1 < least) return NAN;
    const Step step = stepBetween(trace.sums.window(leftFrom, i, i), trace.sums.window(rightFrom, rightTo, i));
    return step.valid ? step.levelDifference : NAN;
}

// The ramp model around a step: the line before, a linear fall of `height`
// over `ramp` samples from the event point k, the same line lowered after.
struct RampFit {
    double residual = INFINITY;
    double height = 0.0;
};

RampFit rampFit(const TraceView& trace, std::int64_t k, std::int64_t ramp, std::int64_t from, std::int64_t to) {
    if (k <= from || k + ramp >= to) return {};
    const WindowSums before = trace.sums.window(from, k, k);
    const WindowSums after = trace.sums.window(k + ramp, to, k);
    WindowSums slope;  // the ramp's samples, with r = t / ramp
    if (ramp > 1) slope = trace.sums.window(k + 1, k + ramp - 1, k);
    const double r = static_cast<double>(ramp);
    const double n = before.n + slope.n + after.n, t = before.t + slope.t + after.t;
    const double tt = before.tt + slope.tt + after.tt;
    const double sr = slope.t / r + after.n, srr = slope.tt / (r * r) + after.n, str = slope.tt / r + after.t;
    const double y = before.y + slope.y + after.y, ty = before.ty + slope.ty + after.ty;
    const double ry = slope.ty / r + after.y, yy = before.yy + slope.yy + after.yy;
    // Normal equations of level = a + b t + c r, by Cramer's rule.
    const double m[3][3] = {{n, t, sr}, {t, tt, str}, {sr, str, srr}};
    const double v[3] = {y, ty, ry};
    const auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    if (!(std::abs(d) > 0.0)) return {};
    double beta[3];
    for (int c = 0; c < 3; ++c) {
        double mc[3][3];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) mc[row][col] = col == c ? v[row] : m[row][col];
        beta[c] = det(mc) / d;
    }
    return {yy - (beta[0] * v[0] + beta[1] * v[1] + beta[2] * v[2]), -beta[2]};
}

struct Knee {
    std::int64_t index = 0;
    std::int64_t ramp = 1;
    double height = 0.0;
};

// Where the noise lets a small departure show (below a fifth of the step),
// the event point is the last sample, back from the middle of the fitted
// ramp, whose neighbourhood (the mean over an eighth of the ramp either
// side) still lies within 2% of the step (or 2 deviations of that mean's
// noise) of the line through the samples before the ramp: where the trace
// visibly leaves the line, as instruments place an event. The mean keeps
// the noise's tolerance small, which would otherwise put the point late on
// the ramp by the share of the step it takes. In more noise the fitted
// ramp's start stands.
std::int64_t visibleKnee(const TraceView& trace, const Mask& mask, const Knee& knee) {
    const std::int64_t half = knee.ramp / 8;
    const double sigma = trace.levelNoise.at(knee.index) / std::sqrt(static_cast<double>(2 * half + 1));
    const double step = std::abs(knee.height);
    if (!(2.0 * sigma <= 0.2 * step)) return knee.index;
    const std::int64_t lineFrom =
        std::max(mask.runStart(knee.index), knee.index - std::max<std::int64_t>(32, 4 * knee.ramp));
    if (knee.index - half - lineFrom < 4) return knee.index;
    const FittedLine before = trace.sums.line(lineFrom, knee.index - half, knee.index);
    const double tolerance = std::max(0.02 * step, 2.0 * sigma);
    const double sign = knee.height >= 0.0 ? 1.0 : -1.0;
    const std::int64_t middle = std::min(trace.count - 1 - half, knee.index + knee.ramp / 2);
    const std::int64_t earliest = std::max(lineFrom + half, knee.index - knee.ramp);
    const auto departure = [&](std::int64_t j) {
        return sign * (before.intercept + before.slope * static_cast<double>(j - knee.index) -
                       trace.sums.mean(j - half, j + half));
    };
    std::int64_t j = middle;
    while (j > earliest && departure(j) > tolerance) --j;
    return j;
}

// The event point: the ramp start and length that fit best, searched from
// coarse to fine steps around the detection, over the detection's windows
// within the unmasked run.
Knee locateKnee(const TraceView& trace, const Mask& mask, std::int64_t detected, std::int64_t window,
                std::int64_t limit) {
    const std::int64_t gap = trace.stepGap();
    const std::int64_t from = std::max(detected - gap - window, mask.runStart(detected));
    const std::int64_t to = std::min({detected + 2 * gap + window, mask.runEnd(detected), limit});
    const std::int64_t base = trace.pulse + trace.lag;
    Knee best{detected, base, 0.0};
    double bestResidual = INFINITY;
    for (const std::int64_t ramp : {std::max<std::int64_t>(1, base / 2), base, 2 * base}) {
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

}  // namespace

std::vector<Candidate> findSteps(const TraceView& trace, const Mask& mask, const std::vector<Candidate>& reflections,
                                 std::int64_t limit, std::int64_t noiseLimit, double minimumStep) {
    std::vector<Candidate> steps;
    for (const Scale& scale : scalesFor(trace, limit)) {
        const std::int64_t entries = limit / scale.stride + 1;
        std::vector<double> values(static_cast<std::size_t>(entries));
        for (std::int64_t e = 0; e < entries; ++e)
            values[static_cast<std::size_t>(e)] = stepAt(trace, mask, e * scale.stride, scale.window, limit);
        // A reflection's loss shows in the statistic up to a window and a
        // gap before it: set aside, so that it neither passes for noise nor
        // hides a step just after the reflection as a larger neighbour.
        const std::int64_t reach = scale.window + trace.stepGap();
        for (const Candidate& r : reflections)
            for (std::int64_t e = std::max<std::int64_t>(0, (r.index - reach) / scale.stride);
                 e <= std::min(entries - 1, r.extentEnd / scale.stride); ++e)
                values[static_cast<std::size_t>(e)] = NAN;
        std::vector<double> clear(values.begin(), values.begin() + std::min(entries, noiseLimit / scale.stride + 1));
        clear.resize(values.size(), NAN);
        const BlockNoise noise(clear, std::max<std::int64_t>(64, 16 * scale.window / scale.stride), 0.5);
        const auto magnitude = [&](std::int64_t e) {
            const double v = values[static_cast<std::size_t>(e)];
            return std::isnan(v) ? -INFINITY : std::abs(v);
        };
        const auto strong = [&](std::int64_t e) {
            const double v = magnitude(e);
            return v >= 0.5 * minimumStep && v >= kStepSigmas * noise.at(e);
        };
        // A step moves the statistic up to a window and a gap either side
        // (the shared slope tilts when one window holds the step): only the
        // strongest response within that reach is an event.
        const std::int64_t radius = std::max<std::int64_t>(1, reach / scale.stride);
        std::vector<Candidate> found;
        for (const std::int64_t e : localMaxima(entries, radius, magnitude, strong)) {
            // The strided maximum, refined on every sample around it.
            std::int64_t detected = e * scale.stride;
            double strongest = magnitude(e);
            for (std::int64_t i = detected - scale.stride + 1; i < detected + scale.stride; ++i) {
                const double v = std::abs(stepAt(trace, mask, i, scale.window, limit));
                if (v > strongest) {
                    strongest = v;
                    detected = i;
                }
            }
            if (nearReflection(reflections, detected, reach) || nearStep(steps, detected, reach)) continue;
            const Knee knee = locateKnee(trace, mask, detected, scale.window, limit);
            Candidate c;
            c.shape = Shape::step;
            c.index = visibleKnee(trace, mask, knee);
            c.top = c.index;
            c.extentEnd = std::min(limit, knee.index + knee.ramp + trace.lag);
            c.height = knee.height;
            c.confidence = strongest / noise.at(e);
            const double sigma = trace.levelNoise.at(knee.index);
            c.uncertaintySamples = std::sqrt(1.0 / 12.0 + sigma * sigma * static_cast<double>(knee.ramp) /
                                                              std::max(1.0, knee.height * knee.height));
            found.push_back(c);
        }
        steps.insert(steps.end(), found.begin(), found.end());
    }
    std::sort(steps.begin(), steps.end(), [](const Candidate& a, const Candidate& b) { return a.index < b.index; });
    return steps;
}

}  // namespace otdr::analysis
