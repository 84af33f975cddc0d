// MeasSpliceReturn on any record: every result within its limit or no
// value, the failure result exactly as documented, every call repeatable,
// and each line's section results those of MeasLossTORL on its pair.
//
// Input: approxMode (uint32), markers[0] to markers[5] (int32), then the
// trace (trace_case.h).
#include <array>
#include <cmath>
#include <cstdint>

#include "contract.h"
#include "fuzz_check.h"
#include "trace_case.h"

namespace {

using measfuzz::DecodedTrace;
using Six = std::array<std::int32_t, 6>;

void checkFailureResult(const SpliceResult& r) {
    FUZZ_CHECK(r.spliceLoss == MEAS_NO_VALUE && r.reflectance == MEAS_NO_VALUE && r.peakHeight == MEAS_NO_VALUE);
    FUZZ_CHECK(r.lossBefore == MEAS_NO_VALUE && r.lossAfter == MEAS_NO_VALUE);
    FUZZ_CHECK(r.saturated == 0);
    FUZZ_CHECK(measfuzz::untouched(r.slopeBefore) && measfuzz::untouched(r.refLevelBefore));
    FUZZ_CHECK(measfuzz::untouched(r.slopeAfter) && measfuzz::untouched(r.refLevelAfter));
}

// A line's section results: MeasLossTORL's on the pair (far, near) where the
// two positions differ; a pair at one position fits a single sample.
void checkLine(std::uint32_t mode, std::int32_t far, std::int32_t near, const DecodedTrace& trace, std::int32_t loss,
               double slope, double refLevel) {
    if (far == near) {
        FUZZ_CHECK(loss == 0);
        FUZZ_CHECK(std::isnan(slope));
        return;
    }
    const std::array<std::int32_t, 2> pair{far, near};
    const meastest::GuardedBytes guardedPair(pair);
    LossResult section = measfuzz::untouchedLossResult();
    MeasLossTORL(mode, guardedPair.as<std::int32_t>(), trace.get(), &section);
    FUZZ_CHECK(section.loss == loss);
    FUZZ_CHECK(meastest::sameBits(section.slope, slope));
    FUZZ_CHECK(meastest::sameBits(section.refLevel, refLevel));
}

void checkEvent(std::uint32_t mode, const Six& m, const DecodedTrace& trace, const SpliceResult& r) {
    const TraceRecord& record = *trace.get();
    FUZZ_CHECK(r.spliceLoss == MEAS_NO_VALUE ||
               measfuzz::within(r.spliceLoss, -measfuzz::kSpliceLossLimit, measfuzz::kSpliceLossLimit));
    const std::int32_t event = trace.level(meastest::referenceIndex(m[0], record));
    const std::int32_t peak = trace.level(meastest::referenceIndex(m[5], record));
    FUZZ_CHECK(r.reflectance == MEAS_NO_VALUE ||
               (measfuzz::within(r.reflectance, 0, measfuzz::kReflectanceLimit) && peak > event));
    FUZZ_CHECK(r.peakHeight == (record.dataFlag == 1 && peak >= event ? peak - event : MEAS_NO_VALUE));
    FUZZ_CHECK(r.saturated <= 1);
    if (record.traceKind == measfuzz::kNeverSaturatedKind) FUZZ_CHECK(r.saturated == 0);
    checkLine(mode, m[2], m[1], trace, r.lossBefore, r.slopeBefore, r.refLevelBefore);
    checkLine(mode, m[4], m[3], trace, r.lossAfter, r.slopeAfter, r.refLevelAfter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    measfuzz::FuzzInput in(data, size);
    const auto mode = in.take<std::uint32_t>();
    Six six{};
    for (std::int32_t& marker : six) marker = in.take<std::int32_t>();
    const DecodedTrace trace(in);
    const meastest::GuardedBytes guardedSix(six);
    const std::int32_t* markers = guardedSix.as<std::int32_t>();

    // The result records end at guard pages too.
    meastest::GuardedResult<SpliceResult> guardedResult(measfuzz::untouchedSpliceResult());
    meastest::GuardedResult<SpliceResult> again(measfuzz::untouchedSpliceResult());
    FUZZ_CHECK(MeasSpliceReturn(mode, markers, trace.get(), guardedResult.get()) == 0);
    FUZZ_CHECK(MeasSpliceReturn(mode, markers, trace.get(), again.get()) == 0);
    const SpliceResult result = guardedResult.value();
    FUZZ_CHECK(meastest::operator==(result, again.value()));

    if (measfuzz::markersPass(six, *trace.get()))
        checkEvent(mode, six, trace, result);
    else
        checkFailureResult(result);
    return 0;
}
