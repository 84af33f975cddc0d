// The trace record a fuzz input describes, decoded onto guard pages, and
// its encoding for the seed corpus.
//
// Layout, little-endian, read front to back after the target's own fields
// (an input that ends early reads zeros):
//   distStart distEnd sampleSpacing pulseWidth startLevel bscLevel  int32 each
//   dataFlag calcMode (uint16) segCount (int16) linShift (uint8)
//   traceKind (uint16) gainMode (int16)
//   rows (uint8, modulo 21), then per row in field order: levelOffset int16,
//     firstIndex lastIndex int32, countA countB int16, countC uint32,
//     baseline int32, countD int16, scaleShift uint16; the other rows are 0
//   level pattern: count (uint16, modulo 4097), the levels, a step (int16)
//   linear pattern: count (uint16, modulo 4097), the words
// levels[i] = pattern[i % count] + step * i (16-bit wrap), linear[i] =
// pattern[i % count]; an empty pattern gives zeros. Every field reaches the
// library as given, except that distEnd is brought down where its index
// would pass kMaxLastIndex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_input.h"
#include "guarded_trace.h"
#include "measqelm.h"

namespace measfuzz {

// Arrays of at most 65537 samples: a least-squares range still crosses the
// 65535-sample block of the exact sums, and every input stays quick.
constexpr std::int64_t kMaxLastIndex = 1 << 16;
constexpr std::uint16_t kMaxPattern = 4096;

struct TraceCase {
    TraceRecord record{};  // levels and linear are not part of the input
    int rows = 0;          // rows of record.segments the input holds
    std::vector<std::uint16_t> levelPattern;
    std::int16_t levelStep = 0;
    std::vector<std::uint32_t> linearPattern;
};

inline void readRow(FuzzInput& in, SegmentEntry& row) {
    row.levelOffset = in.take<std::int16_t>();
    row.firstIndex = in.take<std::int32_t>();
    row.lastIndex = in.take<std::int32_t>();
    row.countA = in.take<std::int16_t>();
    row.countB = in.take<std::int16_t>();
    row.countC = in.take<std::uint32_t>();
    row.baseline = in.take<std::int32_t>();
    row.countD = in.take<std::int16_t>();
    row.scaleShift = in.take<std::uint16_t>();
}

inline void writeRow(const SegmentEntry& row, FuzzOutput& out) {
    out.put(row.levelOffset).put(row.firstIndex).put(row.lastIndex).put(row.countA).put(row.countB);
    out.put(row.countC).put(row.baseline).put(row.countD).put(row.scaleShift);
}

template <class T>
std::vector<T> readPattern(FuzzInput& in) {
    std::vector<T> pattern(in.take<std::uint16_t>() % (kMaxPattern + 1u));
    for (T& value : pattern) value = in.take<T>();
    return pattern;
}

template <class T>
void writePattern(const std::vector<T>& pattern, FuzzOutput& out) {
    out.put(static_cast<std::uint16_t>(pattern.size()));
    for (const T value : pattern) out.put(value);
}

inline TraceCase readTraceCase(FuzzInput& in) {
    TraceCase c;
    TraceRecord& r = c.record;
    r.distStart = in.take<std::int32_t>();
    r.distEnd = in.take<std::int32_t>();
    r.sampleSpacing = in.take<std::int32_t>();
    r.pulseWidth = in.take<std::int32_t>();
    r.startLevel = in.take<std::int32_t>();
    r.bscLevel = in.take<std::int32_t>();
    r.dataFlag = in.take<std::uint16_t>();
    r.calcMode = in.take<std::uint16_t>();
    r.segCount = in.take<std::int16_t>();
    r.linShift = in.take<std::uint8_t>();
    r.traceKind = in.take<std::uint16_t>();
    r.gainMode = in.take<std::int16_t>();
    c.rows = in.take<std::uint8_t>() % (MEAS_SEGMENT_CAPACITY + 1);
    for (int row = 0; row < c.rows; ++row) readRow(in, r.segments[row]);
    c.levelPattern = readPattern<std::uint16_t>(in);
    c.levelStep = in.take<std::int16_t>();
    c.linearPattern = readPattern<std::uint32_t>(in);
    return c;
}

inline void writeTraceCase(const TraceCase& c, FuzzOutput& out) {
    const TraceRecord& r = c.record;
    out.put(r.distStart).put(r.distEnd).put(r.sampleSpacing).put(r.pulseWidth).put(r.startLevel).put(r.bscLevel);
    out.put(r.dataFlag).put(r.calcMode).put(r.segCount).put(r.linShift).put(r.traceKind).put(r.gainMode);
    out.put(static_cast<std::uint8_t>(c.rows));
    for (int row = 0; row < c.rows; ++row) writeRow(r.segments[row], out);
    writePattern(c.levelPattern, out);
    out.put(c.levelStep);
    writePattern(c.linearPattern, out);
}

// Brings distEnd down, keeping it at or above distStart, until its index
// is at most kMaxLastIndex; a record within the bound keeps its distEnd.
inline void boundLastIndex(TraceRecord& r) {
    if (r.sampleSpacing <= 0 || r.distEnd < r.distStart) return;
    const std::int64_t span = static_cast<std::int64_t>(r.distEnd) - r.distStart;
    const std::int64_t window = static_cast<std::int64_t>(r.sampleSpacing) * kMaxLastIndex;
    r.distEnd = static_cast<std::int32_t>(r.distStart + span % (window + 1));
    // The window's end may round one sample up.
    while (meastest::referenceIndex(r.distEnd, r) > kMaxLastIndex) r.distEnd -= r.sampleSpacing;
}

// A decoded case: the record and exactly requiredSamples() samples of each
// array, all read-only against guard pages.
class DecodedTrace {
public:
    explicit DecodedTrace(FuzzInput& in) : DecodedTrace(readTraceCase(in)) {}

    const TraceRecord* get() const { return guarded_->get(); }
    std::size_t samples() const { return guarded_->samples(); }
    std::uint16_t level(std::int64_t index) const { return guarded_->levels()[index]; }

private:
    explicit DecodedTrace(TraceCase c) {
        boundLastIndex(c.record);
        const std::size_t count = meastest::requiredSamples(c.record);
        std::vector<std::uint16_t> levels(count);
        std::vector<std::uint32_t> linear(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint16_t patterned = c.levelPattern.empty() ? 0 : c.levelPattern[i % c.levelPattern.size()];
            levels[i] = static_cast<std::uint16_t>(patterned + static_cast<std::int64_t>(c.levelStep) *
                                                                   static_cast<std::int64_t>(i));
            linear[i] = c.linearPattern.empty() ? 0 : c.linearPattern[i % c.linearPattern.size()];
        }
        c.record.levels = levels.data();
        c.record.linear = linear.data();
        guarded_.emplace(c.record);
    }

    std::optional<meastest::GuardedTrace> guarded_;
};

}  // namespace measfuzz
