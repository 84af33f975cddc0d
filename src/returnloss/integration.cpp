// Decoding and summing the linear samples of each acquisition segment.
#include "integration.h"

#include <algorithm>

#include "frame/arith.h"
#include "frame/decimal.h"
#include "reflect/saturation.h"
#include "wordsum.h"

namespace meas {
namespace {

// Sign-extended to 32 bits, read as unsigned: how the counts divide.
std::uint32_t asUnsignedDivisor(std::int16_t count) noexcept {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(count));
}

std::uint32_t lastDivisor(const SegmentEntry& row) noexcept { return asUnsignedDivisor(row.countD) * row.countC; }

std::uint32_t shiftedScale(const SegmentEntry& row, std::uint8_t linShift) noexcept {
    const std::uint32_t a = asUnsignedDivisor(row.countA);
    const std::uint32_t b = asUnsignedDivisor(row.countB);
    const std::uint32_t d = lastDivisor(row);
    if (a == 0 || b == 0 || d == 0) return 0;
    const std::uint32_t shift = static_cast<std::uint32_t>(row.scaleShift - linShift) & 31u;
    return (1u << shift) / a / b / d;
}

std::uint32_t fixedScale(const SegmentEntry& row) noexcept {
    const std::int32_t a = row.countA;
    const std::int32_t b = row.countB;
    const std::uint32_t d = lastDivisor(row);
    if (a == 0 || b == 0 || d == 0) return 0;
    return static_cast<std::uint32_t>(16777216 / a / b) / d;
}

// Level offset of a scale factor, floor(5000*log10(scale)); the factor is
// read as unsigned, so 2^31 and above have a level like every other value.
std::int32_t scaleLevel(std::uint32_t scale) noexcept {
    return scale == 0 ? 0 : truncateToInt32(truncatedScaledLog(static_cast<double>(scale), 5000.0, 0.0));
}

// How a row turns its words into values: the baseline countD * baseline
// (compared unsigned), and the decode offset G - levelOffset - D of its
// level-coded words.
WordDecoding decodingOf(const TraceRecord& trace, const SegmentEntry& row) noexcept {
    const auto baseline =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(row.countD) * static_cast<std::int64_t>(row.baseline));
    const std::uint32_t scale = segmentScale(trace, row, trace.linShift);
    const std::int64_t decodeOffset =
        static_cast<std::int64_t>(gainOffset(trace)) - row.levelOffset - scaleLevel(scale);
    return {baseline, wrapToInt32(decodeOffset)};
}

// The words of start..end fit the first-level cache a piece at a time
// (8 KiB), together with what is read alongside them.
constexpr Index kPieceSamples = 2048;

// The row's sum of words start..end, each piece told to `alongside` once
// read.
double rowWordsSum(const TraceRecord& trace, const SegmentEntry& row, Index start, Index end,
                   ReadAlongside* alongside) noexcept {
    OrderedWordsSum sum(decodingOf(trace, row));
    for (Index from = start; from <= end; from += kPieceSamples) {
        const Index to = std::min(end, from + kPieceSamples - 1);
        sum.add(trace.linear + from, static_cast<std::uint64_t>(to - from) + 1);
        if (alongside != nullptr) alongside->read(from, to);
    }
    return sum.value();
}

}  // namespace

int rowsInUse(const TraceRecord& trace) noexcept {
    return std::clamp(static_cast<int>(trace.segCount), 0, MEAS_SEGMENT_CAPACITY);
}

int segmentOfIndex(const TraceRecord& trace, Index index) noexcept {
    const int rows = rowsInUse(trace);
    for (int row = 0; row < rows; ++row)
        if (trace.segments[row].firstIndex > index) return row - 1;
    return rows - 1;
}

std::uint32_t segmentScale(const TraceRecord& trace, const SegmentEntry& row, std::uint8_t linShift) noexcept {
    return trace.gainMode > 2 ? shiftedScale(row, linShift) : fixedScale(row);
}

double segmentLinearSum(const TraceRecord& trace, Index start, Index end, int row) noexcept {
    const int selected = row == -1 ? rowsInUse(trace) - 1 : row;
    if (selected < 0 || selected >= MEAS_SEGMENT_CAPACITY) return 0.0;
    return rowWordsSum(trace, trace.segments[selected], start, end, nullptr);
}

double backscatterIntegral(const TraceRecord& trace, Index first, Index last, ReadAlongside* alongside) noexcept {
    const int firstRow = segmentOfIndex(trace, first);
    const int lastRow = segmentOfIndex(trace, last);
    if (firstRow < 0) return 0.0;
    // A row's stored range may reach beyond the trace in a table that is not
    // what the caller promised; inside the trace it is read as stored.
    const Index lastSample = lastSampleIndex(trace);
    double total = 0.0;
    for (int f = firstRow; f <= lastRow; ++f) {
        const SegmentEntry& row = trace.segments[f];
        const Index start = std::max(f == firstRow ? first : static_cast<Index>(row.firstIndex), Index{0});
        const Index end = std::min(f == lastRow ? last : static_cast<Index>(row.lastIndex), lastSample);
        const double r = static_cast<double>(segmentScale(trace, row, trace.linShift));
        const double s = rowWordsSum(trace, row, start, end, alongside);
        const double w = decimalPower(row.levelOffset * 0.0002);
        total = (s * w) * r + total;
    }
    return total;
}

}  // namespace meas
