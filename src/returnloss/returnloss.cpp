// Total return loss from the integrated backscatter and the near level.
#include "returnloss.h"

#include <cmath>

#include "frame/arith.h"
#include "frame/decimal.h"
#include "frame/markers.h"
#include "integration.h"
#include "reflect/saturation.h"

namespace meas {
namespace {

// 10000*log10(value) truncated; value is positive and at most about 2^31.
std::int32_t logTerm(double value) noexcept { return truncateToInt32(truncatedScaledLog(value, 10000.0, 0.0)); }

// The integral's term, 10000*log10(integral) - 2*G; 0 for an empty integral.
// The integral is finite (its samples decode to at most about 10^23), so
// the term stays far inside 32 bits.
std::int32_t integralTerm(double integral, const TraceRecord& trace) noexcept {
    if (!(integral > 0.0)) return 0;
    return truncateToInt32(truncatedScaledLog(integral, 10000.0, 2.0 * gainOffset(trace)));
}

bool admissiblePair(Index nearIndex, Index farIndex) noexcept {
    return nearIndex < farIndex && nearIndex >= 0 && nearIndex <= kNearIndexLimit && farIndex > 0;
}

// The saturation test of the range, piece by piece as the integration
// reads its words.
class ScanAlongside final : public ReadAlongside {
public:
    explicit ScanAlongside(SaturationScan& scan) noexcept : scan_(scan) {}
    void read(Index from, Index to) noexcept override { scan_.test(from, to); }

private:
    SaturationScan& scan_;
};

void writeNoValue(LossResult& result) noexcept {
    result.returnLoss = MEAS_NO_VALUE;
    result.satState = 0;
}

}  // namespace

void totalReturnLoss(const std::int32_t* markers, const TraceRecord& trace, LossResult& result) noexcept {
    if (!markersMeasurable(markers, 2, trace) || trace.pulseWidth <= 0) return writeNoValue(result);
    const std::int32_t spacingTerm = logTerm(trace.sampleSpacing * 0.01);
    const std::int32_t pulseTerm = logTerm(trace.pulseWidth * 0.1);
    const std::int64_t base = static_cast<std::int64_t>(trace.bscLevel) - spacingTerm + pulseTerm;

    const PositionIndexer indexOf(trace);
    const Index farIndex = indexOf(markers[0]);
    const Index nearIndex = indexOf(markers[1]);
    if (!admissiblePair(nearIndex, farIndex) || segmentOfIndex(trace, nearIndex) < 0) return writeNoValue(result);

    // The test only reads, so it may run before the result is known to be a
    // value; run alongside, it meets the samples in the cache.
    SaturationScan saturation(trace, nearIndex, farIndex);
    ScanAlongside alongside(saturation);
    const std::int32_t integral = integralTerm(backscatterIntegral(trace, nearIndex, farIndex, &alongside), trace);
    const std::int64_t nearLevel = nearIndex == 0 ? trace.startLevel : trace.levels[nearIndex];
    const std::int32_t value = wrapToInt32(wrapToInt32(base) + 2 * nearLevel - integral);
    if (value > kReturnLossLimit) return writeNoValue(result);
    result.returnLoss = value;
    result.satState = static_cast<std::uint16_t>(saturation.result());
}

}  // namespace meas
