// Rising edges by a matched filter (the mean over half a pulse after a
// sample less the mean over half a pulse up to it), the noise of the filter
// estimated on the trace; each edge then traced back to its foot and
// forward to the end of its dead zone.
#include "analysis/reflections.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace otdr::analysis {
namespace {

// An edge is kept from 5 standard deviations of the filter's noise: Gaussian
// noise passes that about once in 3.5 million independent tests.
constexpr double kEdgeSigmas = 5.0;
// The foot is the last sample below this fraction of the peak's height above
// the line before (or 3 noise deviations, if more): where the trace visibly
// leaves the backscatter, as instruments place a reflection.
constexpr double kFootFraction = 0.03;
// A reflection falls back by at least half its height after its peak; a gain
// stays up.
constexpr double kFallFraction = 0.5;
// The most a connector loses, level units: the fibre after a reflection
// lies no further below the backscatter before it.
constexpr double kConnectorLoss = 1000.0;
// The least height of the front panel's reflection over the backscatter
// after its dead zone, level units.
constexpr double kLaunchHeight = 1000.0;

struct EdgeFilter {
    std::int64_t half = 1;  // samples on each side
    std::vector<double> values;
};

EdgeFilter edgeFilter(const TraceView& trace) {
    EdgeFilter filter;
    filter.half = std::max<std::int64_t>(1, std::llround(trace.pulseSamples / 2.0));
    filter.values.assign(static_cast<std::size_t>(trace.count), NAN);
    for (std::int64_t i = 0; i + filter.half < trace.count; ++i) {
        const std::int64_t from = std::max<std::int64_t>(0, i - filter.half + 1);
        filter.values[static_cast<std::size_t>(i)] = trace.sums.mean(i + 1, i + filter.half) - trace.sums.mean(from, i);
    }
    return filter;
}

// The line before an edge, over up to 4 half-pulses (at least 16 samples)
// ending `half` samples before it, not before `notBefore`; not valid when
// no sample is there (the trace starts on the edge).
FittedLine lineBefore(const TraceView& trace, std::int64_t edge, std::int64_t half, std::int64_t notBefore) {
    const std::int64_t to = edge - half;
    const std::int64_t length = std::max<std::int64_t>(4 * half, 16);
    const std::int64_t from = std::max({notBefore, to - length, std::int64_t{0}});
    if (to < 0 || from > to)
        return {static_cast<double>(trace.sums.level(std::max<std::int64_t>(0, std::min(edge, notBefore)))), 0.0,
                false};
    FittedLine line = trace.sums.line(from, to, edge);
    // Too short a line to trust its slope: the level held. Under a long
    // pulse a line cut short by a dead zone before it would be drawn on
    // over the pulse to the top, its slope there the tail's fall.
    if (!line.valid || to - from < std::max<std::int64_t>(8, trace.pulse / 2))
        line = {trace.sums.mean(from, to), 0.0, true};
    line.residualRms = trace.sums.residualRms(from, to);
    return line;
}

double lineAt(const FittedLine& line, std::int64_t edge, std::int64_t j) {
    return line.intercept + line.slope * static_cast<double>(j - edge);
}

// The end of a reflection's dead zone: from where the trace has begun to
// fall from the peak, the first stretch where it falls no faster than the
// noise and a fibre's attenuation (2 dB/km) allow: the receiver's tail has
// ended on the backscatter, or in the noise past the fibre end. A receiver
// that undershoots rises back to the backscatter after the fall: while the
// trace rises from below `backscatter` (the level before the reflection)
// the dead zone goes on. -1 when the trace does not fall from the peak.
std::int64_t deadZoneEnd(const TraceView& trace, std::int64_t top, double fallFrom, double spacing, std::int64_t limit,
                         double noiseBefore = INFINITY, double backscatter = -INFINITY) {
    // The noise where the block's estimate holds the noise past a fibre end
    // too: that of the backscatter just before the reflection.
    const auto noise = [&](std::int64_t j) { return std::min(trace.levelNoise.at(j), noiseBefore); };
    const double topLevel = trace.sums.level(top);
    std::int64_t j = top + 1;
    const std::int64_t fallLimit = std::min(limit, top + 16 * trace.pulse + 64);
    while (j <= fallLimit && trace.sums.level(j) > topLevel - std::max(fallFrom, 3.0 * noise(j))) ++j;
    if (j > fallLimit) return -1;
    const std::int64_t m = std::max<std::int64_t>(2, trace.pulse / 4);
    const std::int64_t searchLimit = std::min(limit, top + 64 * trace.pulse + 256);
    const double slopeAllowance = 2.0 * spacing / 100.0 * static_cast<double>(m);
    for (; j + 2 * m - 1 <= searchLimit; j += m) {
        const double later = trace.sums.mean(j + m, j + 2 * m - 1);
        const double fall = trace.sums.mean(j, j + m - 1) - later;
        const double allowed = 3.0 * noise(j) * std::sqrt(2.0 / static_cast<double>(m)) + slopeAllowance;
        const bool recovering = fall < -allowed && later < backscatter;
        if (fall <= allowed && !recovering) return std::min(limit, j + m);
    }
    return searchLimit;
}

// The peak a reflection rising by `rise` out of a tail `overLine` above
// the backscatter would show on the backscatter itself: it adds its power
// to the tail's, which the level scale shows as a smaller rise the higher
// the tail stands. Level units.
double peakOnBackscatter(double rise, double overLine) {
    const double added = std::expm1(rise / 5000.0 * std::log(10.0)) * std::pow(10.0, std::max(0.0, overLine) / 5000.0);
    return 5000.0 * std::log10(1.0 + added);
}

// The launch: a trace that opens on the front panel's reflection (rising
// into it, or already on it) has it as its first event, without a line
// before; its dead zone ends where the trace settles on the backscatter.
std::optional<Candidate> launchReflection(const TraceView& trace, double minimumHeight) {
    const std::int64_t last = trace.count - 1;
    std::int64_t top = 0;
    for (std::int64_t j = 0; j <= std::min(last, 2 * trace.pulse + 8); ++j)
        if (trace.sums.level(j) > trace.sums.level(top)) top = j;
    // The rise counts from the lowest level before the top, not the first
    // sample's, which may stand out alone (groupfusion 6-17: its first
    // sample 16 dB over the next, whose rise under 20 us then put the foot
    // 27 samples on, where the rise had passed that sample's level).
    double start = trace.sums.level(0);
    for (std::int64_t j = 1; j <= top; ++j) start = std::min(start, static_cast<double>(trace.sums.level(j)));
    // A trace that rises into its top by the launch's least height opens on
    // the pulse entering the fibre, however little the top stands over the
    // fibre after it (PON_1, PON_2: 9 dB up onto the fibre, 0.1 dB over
    // it; the rise was taken for a 2.5 dB loss 15 m on): its dead zone then
    // lasts the pulse and the settling at least.
    const bool risesInto = trace.sums.level(top) - start >= minimumHeight;
    std::int64_t end = deadZoneEnd(trace, top, 0.25 * minimumHeight, trace.spacing, last);
    if (end < 0 && risesInto) end = std::min(last, top + trace.pulse + trace.lag);
    if (end < 0) return std::nullopt;
    const double topLevel = trace.sums.level(top);
    double height = topLevel - trace.sums.mean(end, std::min(last, end + trace.pulse));
    // Over the backscatter's line after it, drawn back to the top: a trace
    // that opens on the fibre falls by its attenuation over the pulse's
    // length, which under a long pulse is more than the threshold's peak.
    const FittedLine after = trace.sums.line(end, std::min(last, end + std::max<std::int64_t>(16, trace.pulse)), top);
    if (after.valid) height = std::min(height, topLevel - after.intercept);
    if (height < minimumHeight && !risesInto) return std::nullopt;
    height = std::max(height, 0.0);  // a rise onto a fibre that goes on rising over the pulse
    std::int64_t foot = 0;
    while (foot < top && trace.sums.level(foot + 1) - start <= kFootFraction * (topLevel - start)) ++foot;
    Candidate c;
    c.shape = Shape::reflection;
    c.index = foot;
    c.top = top;
    // The receiver cannot have recovered before the pulse has passed.
    c.extentEnd = std::min(last, std::max(end, top + trace.pulse + trace.lag));
    c.height = height;
    c.confidence = height / std::max(1.0, trace.levelNoise.at(end));
    c.uncertaintySamples = std::sqrt(1.0 / 12.0);
    c.launch = true;
    return c;
}

}  // namespace

std::vector<Candidate> findReflections(const TraceView& trace, double minimumHeight) {
    const EdgeFilter filter = edgeFilter(trace);
    // Blocks of 32 half-pulses, at least 512 samples and 500 m, as the level noise.
    const BlockNoise noise(filter.values,
                           std::max({std::int64_t{512}, 32 * filter.half,
                                     std::int64_t{50000} / std::max<std::int64_t>(1, std::llround(trace.spacing))}),
                           1.0);
    const auto value = [&](std::int64_t i) {
        const double v = filter.values[static_cast<std::size_t>(i)];
        return std::isnan(v) ? -INFINITY : v;
    };
    // Clear of the filter's noise; on the backscatter a quarter of the
    // threshold's peak too. Inside another reflection's dead zone the
    // edges clear of the noise are all taken: a second reflection rising
    // out of its tail shows a smaller rise the higher the tail stands,
    // which the search below judges by the power it adds.
    const auto clear = [&](std::int64_t i) { return value(i) >= kEdgeSigmas * noise.at(i); };
    const auto strong = [&](std::int64_t i) { return value(i) >= 0.25 * minimumHeight && clear(i); };
    const std::vector<std::int64_t> edges = localMaxima(trace.count, filter.half, value, clear);

    std::vector<Candidate> found;
    // The backscatter's level under each reflection found (at its top).
    std::vector<double> backscatter;
    // The front panel always reflects: it needs 1 dB, not the reflectance
    // threshold's peak.
    if (const std::optional<Candidate> launch = launchReflection(trace, std::min(minimumHeight, kLaunchHeight))) {
        found.push_back(*launch);
        backscatter.push_back(trace.sums.level(launch->top) - launch->height);
    }
    const std::int64_t last = trace.count - 1;
    for (const std::int64_t edge : edges) {
        std::int64_t notBefore = found.empty() ? 0 : found.back().extentEnd + 1;
        if (edge >= notBefore && !strong(edge)) continue;
        // Within a pulse of the previous reflection's dead zone or inside
        // it, the rise may start in that reflection's tail.
        const bool inTail = !found.empty() && !found.back().launch && edge <= notBefore + trace.pulse;
        // Set for a second reflection rising inside the previous one's dead
        // zone: the lowest level of that dead zone's tail before the edge.
        std::optional<double> dip;
        if (edge < notBefore) {
            // Inside the previous reflection's dead zone: a ripple of its
            // tail, unless 1.5 pulses or more after its foot the trace rises
            // by the threshold's whole peak: a second reflection, whose
            // foot (below) then ends the first one's dead zone. (From the
            // foot, not the top: an unsaturated top comes a pulse after its
            // foot, a saturated one at once.)
            Candidate& previous = found.back();
            // The rise, and the second reflection's height, stand on the
            // tail's lowest sample up to the edge, where the tail's fall ends
            // and the second rise starts (a rounded receiver puts that dip on
            // the edge itself, the filter's half after the sample it
            // compares with).
            double lowest = trace.sums.level(edge);
            for (std::int64_t j = std::max<std::int64_t>(0, edge - filter.half); j < edge; ++j)
                lowest = std::min(lowest, static_cast<double>(trace.sums.level(j)));
            double rise = 0.0;
            for (std::int64_t j = edge; j <= std::min(last, edge + trace.pulse); ++j)
                rise = std::max(rise, trace.sums.level(j) - lowest);
            // The rise clear of the noise (5 deviations of a difference of
            // two samples), and the power it adds, over the backscatter
            // under the first reflection, the threshold's peak.
            const bool rises = rise >= 5.0 * std::sqrt(2.0) * trace.levelNoise.at(edge) &&
                               peakOnBackscatter(rise, lowest - backscatter.back()) >= minimumHeight;
            if (previous.launch || static_cast<double>(edge - previous.index) < 1.5 * trace.pulseSamples || !rises)
                continue;
            dip = lowest;
            notBefore = previous.top + 1;
        }
        const FittedLine before = lineBefore(trace, edge, filter.half, notBefore);
        // The edge must stand out of the noise just before it too: where the
        // block's noise is the backscatter's but the trace there has already
        // fallen into the noise (after the fibre end), a noise peak passes
        // the block's test.
        // Inside a dead zone the line before is the falling tail, whose
        // residual is the fall, not noise: the rise was tested against the
        // threshold's whole peak instead.
        if (before.valid && !dip &&
            value(edge) < kEdgeSigmas * before.residualRms * std::sqrt(2.0 / static_cast<double>(filter.half)))
            continue;
        std::int64_t top = edge;
        for (std::int64_t j = edge; j <= std::min(last, edge + filter.half + trace.pulse); ++j)
            if (trace.sums.level(j) > trace.sums.level(top)) top = j;
        // The dead zone ends no earlier than where the trace has fallen back
        // by half the peak's height, however loud the noise it then falls
        // into (past the fibre end it would allow a fall still under way).
        const std::int64_t fallEnd = deadZoneEnd(
            trace, top,
            kFallFraction * (before.valid ? trace.sums.level(top) - lineAt(before, edge, top) : minimumHeight),
            trace.spacing, last,
            before.valid && before.residualRms > 0.0 ? std::max(1.0, before.residualRms) : INFINITY,
            before.valid ? lineAt(before, edge, top) : -INFINITY);
        if (fallEnd < 0) continue;  // the trace stays up: a gain, which the step detector measures
        // The level after the dead zone: a reflection falls back at least
        // half its height; a gain stays up. Without a line before (the
        // launch at the trace's start) the height is taken from it.
        // The dead zone may end where a next reflection rises: its first
        // sample, if lower, is the level after. When that sample already
        // stands on the rise (3 noise deviations above the dead zone's last
        // stretch, a quarter pulse where its fall has ended), the dead zone
        // ends before that stretch, whose level is the level after, so that
        // the next reflection's edge lies outside it; but only where the
        // stretch lies on the fibre, no further below the backscatter
        // before than a connector loses (1 dB): a deeper dip is the
        // receiver undershooting, its rise the receiver recovering.
        std::int64_t end = fallEnd;
        double fellTo = INFINITY;
        const std::int64_t lastStretch = std::max(top + 1, end - std::max<std::int64_t>(2, trace.pulse / 4));
        double after = std::min(trace.sums.mean(end, std::min(last, end + filter.half)),
                                static_cast<double>(trace.sums.level(end)));
        if (lastStretch < end) {
            const double stretch = trace.sums.mean(lastStretch, end - 1);
            const bool onFibre = before.valid && stretch >= lineAt(before, edge, end) - kConnectorLoss;
            if (onFibre && trace.sums.level(end) > stretch + 3.0 * trace.levelNoise.at(end) && stretch < after) {
                after = stretch;
                // Under a pulse of a few samples the stretch may hold the
                // next rise's first sample too: its lowest sample tells
                // whether the trace fell back between the two.
                for (std::int64_t j = lastStretch; j < end; ++j)
                    fellTo = std::min(fellTo, static_cast<double>(trace.sums.level(j)));
                end = lastStretch;
            }
        }
        // A second reflection in a dead zone stands on the tail's dip, not
        // on the line through the tail, which the fall lifts above it.
        const double height = dip            ? trace.sums.level(top) - *dip
                              : before.valid ? trace.sums.level(top) - lineAt(before, edge, top)
                                             : trace.sums.level(top) - after;
        // What the threshold judges: for a second reflection the peak its
        // power would show on the backscatter.
        const double peak = dip ? peakOnBackscatter(height, *dip - backscatter.back()) : height;
        if (peak < 0.5 * minimumHeight) continue;
        // That lowest sample counts where it lies clear of the noise below
        // half the peak: past the fibre end a bump of the noise falls back
        // within any two samples.
        const double halfWay = trace.sums.level(top) - kFallFraction * height;
        const bool fellBack =
            after <= halfWay || fellTo + 3.0 * std::max(before.residualRms, trace.levelNoise.at(top)) <= halfWay;
        if (before.valid && !fellBack) continue;
        // The noise the foot is judged by is the backscatter's just before
        // the rise: at a fibre end the block's estimate holds the noise past
        // it too, which would put the foot where the rise has climbed out of
        // that noise, samples late (a 20 dB end under 500 ns: 2 samples).
        const double sigma = before.valid && before.residualRms > 0.0
                                 ? std::min(trace.levelNoise.at(edge), std::max(1.0, before.residualRms))
                                 : trace.levelNoise.at(edge);
        const double rise = std::max(kFootFraction * height, 3.0 * sigma);
        // Walked back from the top: the rise stands well clear of the noise
        // all the way down, where walking forward from before the edge would
        // stop at the first noise peak above `rise`. The filter's peak lies
        // up to its whole width (a pulse) after where a rounded rise
        // starts, so the walk may reach that far back.
        const std::int64_t earliest = std::max(notBefore, edge - 2 * filter.half);
        const double footBase = before.valid ? 0.0 : trace.sums.level(earliest);
        std::int64_t foot = top;
        while (foot > earliest &&
               trace.sums.level(foot) - (before.valid ? lineAt(before, edge, foot) : footBase) > rise)
            --foot;
        // In a previous reflection's tail no line stands before the rise:
        // it starts where the falling tail turns, its lowest sample, where
        // that lies clear of the noise below the foot (on a tail that has
        // settled on the fibre the lowest sample is the noise's).
        if (inTail) {
            const std::int64_t dipFrom = std::max(found.back().top + 1, edge - filter.half - trace.pulse);
            for (std::int64_t j = foot; j >= dipFrom; --j)
                if (trace.sums.level(j) < trace.sums.level(foot) - 3.0 * sigma) foot = j;
            found.back().extentEnd = std::max(found.back().top, foot - 1);
        }
        Candidate c;
        c.shape = Shape::reflection;
        c.index = foot;
        c.top = top;
        c.extentEnd = std::max(end, top);
        c.height = peak;
        c.confidence = value(edge) / noise.at(edge);
        const double riseSamples = static_cast<double>(std::max<std::int64_t>(1, top - foot));
        c.uncertaintySamples = std::sqrt(1.0 / 12.0 + std::pow(sigma * riseSamples / height, 2.0));
        backscatter.push_back(dip ? backscatter.back() : before.valid ? lineAt(before, edge, top) : after);
        found.push_back(c);
    }
    return found;
}

}  // namespace otdr::analysis
