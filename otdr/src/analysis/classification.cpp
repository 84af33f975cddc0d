// Measurement and classification: markers placed between the neighbours'
// dead zones, the library's numbers at them, the thresholds applied until
// the kept events no longer change.
#include "analysis/classification.h"

#include <algorithm>
#include <cmath>

#include "analysis/analysis_markers.h"
#include "analysis/fibre_end.h"
#include "otdr/trace/positions.h"

namespace otdr::analysis {
namespace {

// A step under 0.1 dB is reported only where it stands 8 deviations of its
// statistic's noise clear, where a larger one needs the detectors' 5: real
// fibres' backscatter wanders by a few hundredths of a dB over the windows
// such steps are found on (the coefficient along the fibre, an
// instrument's smoothing of correlated noise), in broad bumps the robust
// estimate of the noise, made from the many entries between them, does
// not see. On the shared sample files 60 of the 190 such detections at 5
// to 8 deviations had no instrument event within three tolerances of them,
// against 12 of 103 from 8 deviations on.
constexpr double kSmallStep = 100.0;
constexpr double kSmallStepSigmas = 8.0;

// Dropping an event lengthens its neighbours' lines, which can change their
// losses: measure again until nothing more is dropped, a few times at most.
constexpr int kMeasurePasses = 4;

std::vector<Event> measureAll(const TraceRecord& record, const TraceView& view,
                              const std::vector<Candidate>& candidates, LineKind line) {
    std::vector<Event> events;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const std::int64_t previousEnd = k ? candidates[k - 1].extentEnd : view.frontPanelEnd;
        const std::int64_t next = k + 1 < candidates.size() ? candidates[k + 1].index : view.count + 2;
        Event e;
        e.candidate = candidates[k];
        e.measured = measureEvent(record, placeMarkers(record, view, candidates[k], previousEnd, next), line);
        e.lineBefore = e.measured.markers[1] < e.measured.markers[2];
        events.push_back(e);
    }
    return events;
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

// Where the trace lies in the noise from `from` on: past the receiver's
// tail, the first window no longer over the noise's ceiling, where the
// trace ends in the noise (TraceWindows); else where the steps' range
// found the noise.
std::int64_t noiseAfter(const NoiseModel& model, std::int64_t from, const StepRange& range) {
    const TraceWindows& windows = model.windows;
    if (!windows.noiseCeiling) return std::max(from, range.noiseStart);
    std::int64_t w = (from + windows.stride - 1) / windows.stride;
    while (w < windows.count() && windows.means[static_cast<std::size_t>(w)] > *windows.noiseCeiling) ++w;
    return std::max(from, windows.first(w));
}

// The kind by the thresholds; nullopt drops the event. Past the fibre end
// only reflections above `ceiling` count.
std::optional<AnalysedKind> kindOf(const Event& e, const AnalysisThresholds& t, double peakHeight, bool pastEnd,
                                   const TraceView& view, double ceiling, std::int64_t endIndex) {
    const bool reflective = reflects(e, t, peakHeight);
    if (pastEnd)
        return reflective && view.sums.level(e.candidate.top) >= ceiling ? std::optional(AnalysedKind::pastEnd)
                                                                         : std::nullopt;
    const std::optional<std::int32_t> loss = lossOf(e);
    if (e.candidate.index == endIndex) return AnalysedKind::fibreEnd;
    if (e.candidate.launch) return AnalysedKind::reflective;
    if (reflective) return AnalysedKind::reflective;
    if (loss && std::abs(*loss) >= t.spliceLoss &&
        (std::abs(*loss) >= kSmallStep || e.candidate.confidence >= kSmallStepSigmas))
        return *loss > 0 ? AnalysedKind::loss : AnalysedKind::gain;
    return std::nullopt;
}

// Measures, names and drops until the kept events no longer change.
}  // namespace

std::vector<Event> classify(const NoiseModel& model, const Candidates& found, const FibreEnd& end,
                            const AnalysisThresholds& t, LineKind line) {
    const TraceRecord& record = model.record;
    TraceView view = model.view;
    view.frontPanelEnd = found.frontPanelEnd;
    const std::int64_t endIndex = end.endIndex.value_or(-1);
    std::vector<Candidate> candidates = end.events;
    std::vector<Event> kept;
    for (int pass = 0; pass < kMeasurePasses; ++pass) {
        std::vector<Event> events = measureAll(record, view, candidates, line);
        kept.clear();
        bool changed = false;
        bool pastEnd = false;
        double ceiling = INFINITY;
        for (Event& e : events) {
            const std::optional<AnalysedKind> kind = kindOf(e, t, model.peakHeight, pastEnd, view, ceiling, endIndex);
            if (!kind) {
                changed = true;
                continue;
            }
            e.kind = *kind;
            if (e.kind == AnalysedKind::fibreEnd) {
                // The noise past the end, from where the trace lies in it:
                // the receiver's tail after the end's reflection is no part
                // of it.
                pastEnd = true;
                ceiling =
                    noiseCeiling(view, events, noiseAfter(model, e.candidate.extentEnd + 1, found.range), t.endOfFibre);
            }
            kept.push_back(e);
        }
        if (!changed) break;
        candidates.clear();
        for (const Event& e : kept) candidates.push_back(e.candidate);
        if (pass + 1 == kMeasurePasses) {
            // Out of passes: the kept events measured once more as they are.
            std::vector<Event> last = measureAll(record, view, candidates, line);
            for (std::size_t k = 0; k < last.size(); ++k) last[k].kind = kept[k].kind;
            kept = std::move(last);
        }
    }
    return kept;
}

}  // namespace otdr::analysis
