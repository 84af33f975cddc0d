// Section loss and loss per kilometre.
#include "sectionloss.h"

#include "frame/arith.h"
#include "linefit.h"

namespace meas {
namespace {

constexpr double kPositionsPerKm = 100000.0;

// Loss per km from a loss in level units over a distance in positions. The
// quotient is formed first and then scaled, which is why 9 over 1000 gives
// 899. No value when the loss has none or the result leaves 32 bits.
std::int32_t lossPerKm(std::int32_t loss, std::int32_t distance) noexcept {
    if (loss == MEAS_NO_VALUE) return MEAS_NO_VALUE;
    const double perKm = static_cast<double>(loss) / static_cast<double>(distance) * kPositionsPerKm;
    if (!truncatesToInt32(perKm)) return MEAS_NO_VALUE;
    const std::int32_t truncated = truncateToInt32(perKm);
    return truncated > kLossPerKmLimit ? MEAS_NO_VALUE : truncated;
}

// The least-squares loss, the fall of a line of `slope` from nearIndex to
// farIndex, kept within the limit.
std::int32_t lossOfSlope(double slope, Index farIndex, Index nearIndex) noexcept {
    const double loss = -(toDouble(farIndex - nearIndex) * slope);
    if (loss < -kLossLimit || loss > kLossLimit) return MEAS_NO_VALUE;
    // A one-sample range gives a NaN loss, which counts as no loss.
    return loss != loss ? 0 : truncateToInt32(loss);
}

// The section's markers pass the check of the section loss.
bool sectionMeasurable(const std::int32_t* markers, const TraceRecord& trace) noexcept {
    return markersMeasurable(markers, 2, trace) && markers[0] != markers[1];
}

}  // namespace

void sectionLossFit(Index farIndex, Index nearIndex, const std::uint16_t* levels, LossResult& result) noexcept {
    sectionLossOfFit(fitLine(nearIndex, farIndex, levels), farIndex, nearIndex, result);
}

void sectionLossOfFit(const Line& line, Index farIndex, Index nearIndex, LossResult& result) noexcept {
    result.refLevel = line.intercept;
    result.slope = line.slope;
    result.loss = lossOfSlope(line.slope, farIndex, nearIndex);
}

void sectionLossPoints(Index farIndex, Index nearIndex, const std::uint16_t* levels, LossResult& result) noexcept {
    const std::int32_t nearLevel = levels[nearIndex];
    const std::int32_t difference = nearLevel - levels[farIndex];
    result.loss = difference;
    result.slope = static_cast<double>(difference) / toDouble(nearIndex - farIndex);
    result.refLevel = nearLevel;
}

void sectionLoss(std::uint32_t approxMode, const std::int32_t* markers, const TraceRecord& trace,
                 LossResult& result) noexcept {
    const std::int32_t distance = wrapToInt32(static_cast<std::int64_t>(markers[0]) - markers[1]);
    result.distance = distance;
    if (!sectionMeasurable(markers, trace)) {
        result.loss = MEAS_NO_VALUE;
        result.lossPerKm = MEAS_NO_VALUE;
        return;
    }
    const PositionIndexer indexOf(trace);
    const Index farIndex = indexOf(markers[0]);
    const Index nearIndex = indexOf(markers[1]);
    if (selectsLeastSquares(approxMode))
        sectionLossFit(farIndex, nearIndex, trace.levels, result);
    else
        sectionLossPoints(farIndex, nearIndex, trace.levels, result);
    result.lossPerKm = lossPerKm(result.loss, distance);
}

std::int32_t sectionLossAlone(std::uint32_t approxMode, const std::int32_t* markers,
                              const TraceRecord& trace) noexcept {
    if (!sectionMeasurable(markers, trace)) return MEAS_NO_VALUE;
    const PositionIndexer indexOf(trace);
    const Index farIndex = indexOf(markers[0]);
    const Index nearIndex = indexOf(markers[1]);
    if (selectsLeastSquares(approxMode))
        return lossOfSlope(fitSlope(nearIndex, farIndex, trace.levels), farIndex, nearIndex);
    return trace.levels[nearIndex] - trace.levels[farIndex];
}

}  // namespace meas
