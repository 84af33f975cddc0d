// A trace record that owns its samples, for the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "measqelm.h"

namespace meastest {

// A 128-bit reference for exact sums (GCC and Clang on 64-bit targets).
__extension__ typedef unsigned __int128 Uint128;

// One row covering every sample, counts 1, no offsets.
inline SegmentEntry plainRow(std::int32_t firstIndex = 0, std::int32_t lastIndex = 0) {
    SegmentEntry row{};
    row.firstIndex = firstIndex;
    row.lastIndex = lastIndex;
    row.countA = row.countB = row.countD = 1;
    row.countC = 1;
    return row;
}

struct Trace {
    TraceRecord record{};
    std::vector<std::uint16_t> levels;
    std::vector<std::uint32_t> linear;

    // `count` samples at spacing `spacing` from position `distStart`, every
    // level 0, every linear word 0, dataFlag 1 and one plain row.
    explicit Trace(std::size_t count, std::int32_t spacing = 100, std::int32_t distStart = 0)
        : levels(count, 0), linear(count, 0) {
        record.distStart = distStart;
        // Computed wide and taken modulo 2^32: a test that spans the whole
        // position range sets distEnd itself.
        record.distEnd = static_cast<std::int32_t>(distStart + static_cast<std::int64_t>(count - 1) * spacing);
        record.sampleSpacing = spacing;
        record.pulseWidth = 100;
        record.bscLevel = 80000;
        record.dataFlag = 1;
        record.segCount = 1;
        record.segments[0] = plainRow(0, static_cast<std::int32_t>(count - 1));
        sync();
    }

    template <class F>
    Trace& fillLevels(F level) {
        for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<std::uint16_t>(level(static_cast<std::int64_t>(i)));
        return *this;
    }

    // Position of sample i when distStart is a multiple of the spacing.
    std::int32_t at(std::int64_t i) const {
        return static_cast<std::int32_t>(record.distStart + i * record.sampleSpacing);
    }

    const TraceRecord* operator->() { return sync(); }
    const TraceRecord* get() { return sync(); }

    const TraceRecord* sync() {
        record.levels = levels.data();
        record.linear = linear.data();
        return &record;
    }
};

}  // namespace meastest
