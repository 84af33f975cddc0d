// MeasLossLsa2pa, MeasTotalReturnLoss and MeasLossTORL on any record: each
// result within its limit or no value, every call repeatable, and
// MeasLossTORL the other two on one record, field for field.
//
// Input: approxMode (uint32), markers[0] and markers[1] (int32), then the
// trace (trace_case.h).
#include <array>
#include <cmath>
#include <cstdint>

#include "contract.h"
#include "fuzz_check.h"
#include "trace_case.h"

namespace {

using measfuzz::DecodedTrace;
using Pair = std::array<std::int32_t, 2>;

// Decodes a mode, two markers and a trace, calls each of the three loss functions twice on the
// same guarded data, and compares the results. The two separate functions run first, because their
// loss, return loss and state are what the combined record is then held against. checkSectionLoss
// and checkReturnLoss judge the values themselves, with markers[0] as the far and markers[1] as
// the near position.
void checkSectionLoss(std::uint32_t mode, const Pair& pair, const DecodedTrace& trace, const LossResult& r) {
    const TraceRecord& record = *trace.get();
    FUZZ_CHECK(r.distance == measfuzz::wrappedDifference(pair[0], pair[1]));
    // Rejected or equal markers must leave slope and refLevel as the caller filled them, though
    // the distance is still reported.
    if (!measfuzz::markersPass(pair, record) || pair[0] == pair[1]) {
        FUZZ_CHECK(r.loss == MEAS_NO_VALUE);
        FUZZ_CHECK(r.lossPerKm == MEAS_NO_VALUE);
        FUZZ_CHECK(measfuzz::untouched(r.slope) && measfuzz::untouched(r.refLevel));
        return;
    }
    const std::int64_t far = meastest::referenceIndex(pair[0], record);
    const std::int64_t near = meastest::referenceIndex(pair[1], record);
    if (measfuzz::selectsLeastSquares(mode)) {
        FUZZ_CHECK(r.loss == MEAS_NO_VALUE || measfuzz::within(r.loss, -measfuzz::kLossLimit, measfuzz::kLossLimit));
        // Different markers can share a sample, as 1040 and 1000 do at spacing 100. The loss is
        // then 0 and there is no line to describe, hence NaN.
        if (far == near) FUZZ_CHECK(r.loss == 0 && std::isnan(r.slope) && std::isnan(r.refLevel));
    } else {
        // The loss is near less far, so a falling trace gives a positive one: 59930 - 59650 = 280.
        FUZZ_CHECK(r.loss == trace.level(near) - trace.level(far));
        FUZZ_CHECK(r.refLevel == trace.level(near));
    }
    FUZZ_CHECK(r.lossPerKm == measfuzz::expectedLossPerKm(r.loss, r.distance));
}

void checkReturnLoss(const Pair& pair, const TraceRecord& record, std::uint16_t state, std::int32_t returnLoss) {
    FUZZ_CHECK(state <= 2);
    FUZZ_CHECK((state == 0) == (returnLoss == MEAS_NO_VALUE));
    FUZZ_CHECK(returnLoss == MEAS_NO_VALUE || returnLoss <= measfuzz::kReturnLossLimit);
    if (record.traceKind == measfuzz::kNeverSaturatedKind) FUZZ_CHECK(state != 2);
    if (!measfuzz::markersPass(pair, record) || record.pulseWidth <= 0) {
        FUZZ_CHECK(returnLoss == MEAS_NO_VALUE);
        return;
    }
    const std::int64_t far = meastest::referenceIndex(pair[0], record);
    const std::int64_t near = meastest::referenceIndex(pair[1], record);
    // Holds one way only: these indices rule a value out, but others do not promise one.
    if (near < 0 || near > measfuzz::kNearIndexLimit || near >= far) FUZZ_CHECK(returnLoss == MEAS_NO_VALUE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    measfuzz::FuzzInput in(data, size);
    const auto mode = in.take<std::uint32_t>();
    // Braces evaluate left to right, so markers[0] is read from the input first.
    const Pair pair{in.take<std::int32_t>(), in.take<std::int32_t>()};
    const DecodedTrace trace(in);
    const meastest::GuardedBytes guardedPair(pair);  // a read of a third marker faults
    const std::int32_t* markers = guardedPair.as<std::int32_t>();

    const std::int32_t loss = MeasLossLsa2pa(mode, markers, trace.get());
    FUZZ_CHECK(MeasLossLsa2pa(mode, markers, trace.get()) == loss);

    // The out-parameter and the result records end at guard pages too.
    meastest::GuardedResult<std::int32_t> guardedReturnLoss(0);
    meastest::GuardedResult<std::int32_t> returnLossAgain(0);
    const std::uint16_t state = MeasTotalReturnLoss(markers, trace.get(), guardedReturnLoss.get());
    FUZZ_CHECK(MeasTotalReturnLoss(markers, trace.get(), returnLossAgain.get()) == state);
    const std::int32_t returnLoss = guardedReturnLoss.value();
    FUZZ_CHECK(returnLossAgain.value() == returnLoss);

    // Prefilled so that checkSectionLoss can tell which fields the call left alone.
    meastest::GuardedResult<LossResult> guardedBoth(measfuzz::untouchedLossResult());
    meastest::GuardedResult<LossResult> bothAgain(measfuzz::untouchedLossResult());
    FUZZ_CHECK(MeasLossTORL(mode, markers, trace.get(), guardedBoth.get()) == 0);
    FUZZ_CHECK(MeasLossTORL(mode, markers, trace.get(), bothAgain.get()) == 0);
    const LossResult both = guardedBoth.value();
    // Named in full because LossResult is a global type, so argument-dependent lookup would not
    // find an operator in meastest.
    FUZZ_CHECK(meastest::operator==(both, bothAgain.value()));

    FUZZ_CHECK(both.loss == loss);
    FUZZ_CHECK(both.returnLoss == returnLoss);
    FUZZ_CHECK(both.satState == state);
    checkSectionLoss(mode, pair, trace, both);
    checkReturnLoss(pair, *trace.get(), state, returnLoss);
    return 0;
}
