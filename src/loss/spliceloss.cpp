// Splice loss where the lines before and after an event meet the event point.
#include "spliceloss.h"

#include "frame/arith.h"
#include "linefit.h"
#include "reflect/reflectance.h"
#include "sectionloss.h"

namespace meas {
namespace {

constexpr int kEventMarkers = 6;

double levelAt(const Line& line, double index) noexcept { return index * line.slope + line.intercept; }

std::int32_t spliceLossOf(const Line& before, const Line& after, Index eventIndex) noexcept {
    const double event = toDouble(eventIndex);
    const double d = levelAt(before, event) - levelAt(after, event);
    if (d < -kSpliceLossLimit || d > kSpliceLossLimit) return MEAS_NO_VALUE;
    // A pair on one sample gives NaN, which counts as no step.
    return d != d ? 0 : truncateToInt32(d);
}

void writeFailure(SpliceResult& result) noexcept {
    result.spliceLoss = MEAS_NO_VALUE;
    result.reflectance = MEAS_NO_VALUE;
    result.saturated = 0;
    result.peakHeight = MEAS_NO_VALUE;
    result.lossBefore = MEAS_NO_VALUE;
    result.lossAfter = MEAS_NO_VALUE;
}

void writeStretches(const LossResult& before, const LossResult& after, SpliceResult& result) noexcept {
    result.lossBefore = before.loss;
    result.slopeBefore = before.slope;
    result.refLevelBefore = before.refLevel;
    result.lossAfter = after.loss;
    result.slopeAfter = after.slope;
    result.refLevelAfter = after.refLevel;
}

}  // namespace

void measureEvent(std::uint32_t approxMode, const std::int32_t* markers, const TraceRecord& trace,
                  SpliceResult& result) noexcept {
    if (!markersMeasurable(markers, kEventMarkers, trace)) {
        writeFailure(result);
        return;
    }
    const PositionIndexer indexOf(trace);
    Index indices[kEventMarkers];
    for (int i = 0; i < kEventMarkers; ++i) indices[i] = indexOf(markers[i]);

    const std::uint16_t* levels = trace.levels;
    LossResult before{};
    LossResult after{};
    if (selectsLeastSquares(approxMode)) {
        // Each line is fitted once: the splice loss and the section loss of
        // its stretch take the same fit (the same sums, the same bits).
        const Line lineBefore = fitLine(indices[1], indices[2], levels);
        const Line lineAfter = fitLine(indices[3], indices[4], levels);
        result.spliceLoss = spliceLossOf(lineBefore, lineAfter, indices[0]);
        sectionLossOfFit(lineBefore, indices[2], indices[1], before);
        sectionLossOfFit(lineAfter, indices[4], indices[3], after);
    } else {
        result.spliceLoss = spliceLossOf(pointLine(indices[1], indices[2], levels),
                                         pointLine(indices[3], indices[4], levels), indices[0]);
        sectionLossPoints(indices[2], indices[1], levels, before);
        sectionLossPoints(indices[4], indices[3], levels, after);
    }
    writeStretches(before, after, result);

    result.saturated = eventReflectance(indices[0], indices[5], result.reflectance, result.peakHeight, trace);
}

}  // namespace meas
