// Where the fibre ends: the fall after an event, the start of a fall into
// the noise, a receiver's tail.
#include "analysis/fibre_end.h"

#include <algorithm>
#include <cmath>

namespace otdr::analysis {
namespace {

// The steepest a fibre attenuates, dB/km: a trace falling faster than this
// over kilometres holds no backscatter.
constexpr double kFibreAttenuationDbPerKm = 2.0;

// How far past an event its fall is judged, 0.01 m: 2 km, over which a
// fibre's attenuation stays well under the end-of-fibre threshold.
constexpr std::int64_t kFibreEndReachCm = 200000;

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
}  // namespace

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

}  // namespace otdr::analysis
