// MeasSaturation on any record: no value exactly when the accumulation
// count is 0, a level within what its terms can reach otherwise, every call
// repeatable, and nothing read but row 0 and the fields the header names.
//
// Input: mode (uint32), then the trace (trace_case.h).
#include <cstdint>

#include "contract.h"
#include "fuzz_check.h"
#include "trace_case.h"

namespace {

// N of the documented formula: countA * countB [* low half of countC], in
// 32 bits; mode 4 under gain mode 0 leaves countC out.
std::uint32_t accumulationCount(std::uint32_t mode, const TraceRecord& r) {
    const SegmentEntry& row = r.segments[0];
    const auto ab = static_cast<std::uint32_t>(static_cast<std::int32_t>(row.countA) * row.countB);
    const bool withoutCountC = r.gainMode == 0 && (mode & 0xFFFFu) == 4;
    return withoutCountC ? ab : ab * (row.countC & 0xFFFFu);
}

// levelOffset plus two 16-bit levels, less the margin and the gain offset.
constexpr std::int32_t kLowestLevel = INT16_MIN - 100 - 15000;
constexpr std::int32_t kHighestLevel = INT16_MAX + 2 * 65535 - 100;

// The same record with every other row, segCount and calcMode changed, and
// no samples at all.
TraceRecord withOnlyRowZero(const TraceRecord& record) {
    TraceRecord other = record;
    for (int row = 1; row < MEAS_SEGMENT_CAPACITY; ++row) other.segments[row] = SegmentEntry{};
    other.segCount = static_cast<std::int16_t>(~record.segCount);
    other.calcMode = static_cast<std::uint16_t>(~record.calcMode);
    return other;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    measfuzz::FuzzInput in(data, size);
    const auto mode = in.take<std::uint32_t>();
    const measfuzz::DecodedTrace trace(in);
    const TraceRecord& record = *trace.get();

    const std::int32_t level = MeasSaturation(mode, trace.get());
    FUZZ_CHECK(MeasSaturation(mode, trace.get()) == level);
    FUZZ_CHECK((level == MEAS_NO_VALUE) == (accumulationCount(mode, record) == 0));
    FUZZ_CHECK(level == MEAS_NO_VALUE || measfuzz::within(level, kLowestLevel, kHighestLevel));

    // Only the low half of the mode counts, and none of it past gain mode 0.
    FUZZ_CHECK(MeasSaturation(mode ^ 0xFFFF0000u, trace.get()) == level);
    if (record.gainMode != 0) FUZZ_CHECK(MeasSaturation(~mode, trace.get()) == level);

    const meastest::GuardedTrace rowZeroOnly(withOnlyRowZero(record), 0);
    FUZZ_CHECK(MeasSaturation(mode, rowZeroOnly.get()) == level);
    return 0;
}
