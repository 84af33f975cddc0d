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

}  // namespace

std::int32_t spliceLossFit(const Index* indices, const std::uint16_t* levels) noexcept {
    return spliceLossOf(fitLine(indices[1], indices[2], levels), fitLine(indices[3], indices[4], levels), indices[0]);
}

std::int32_t spliceLossPoints(const Index* indices, const std::uint16_t* levels) noexcept {
    return spliceLossOf(pointLine(indices[1], indices[2], levels), pointLine(indices[3], indices[4], levels),
                        indices[0]);
}

void measureEvent(std::uint32_t approxMode, const std::int32_t* markers, const TraceRecord& trace,
                  SpliceResult& result) noexcept {
    if (!markersMeasurable(markers, kEventMarkers, trace)) {
        writeFailure(result);
        return;
    }
    const PositionIndexer indexOf(trace);
    Index indices[kEventMarkers];
    for (int i = 0; i < kEventMarkers; ++i) indices[i] = indexOf(markers[i]);

    const bool leastSquares = selectsLeastSquares(approxMode);
    const auto sectionOf = leastSquares ? sectionLossFit : sectionLossPoints;
    result.spliceLoss = leastSquares ? spliceLossFit(indices, trace.levels) : spliceLossPoints(indices, trace.levels);

    LossResult section{};
    sectionOf(indices[2], indices[1], trace.levels, section);
    result.lossBefore = section.loss;
    result.slopeBefore = section.slope;
    result.refLevelBefore = section.refLevel;
    sectionOf(indices[4], indices[3], trace.levels, section);
    result.lossAfter = section.loss;
    result.slopeAfter = section.slope;
    result.refLevelAfter = section.refLevel;

    result.saturated = eventReflectance(indices[0], indices[5], result.reflectance, result.peakHeight, trace);
}

}  // namespace meas
