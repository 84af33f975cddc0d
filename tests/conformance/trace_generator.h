// Seeded random traces and marker positions for the conformance vectors.
#pragma once

#include <cstdint>
#include <vector>

#include "measqelm.h"

namespace conformance {

// splitmix64: the same sequence from the same seed with every compiler and
// standard library (the distributions of <random> are not portable).
class Random {
public:
    explicit Random(std::uint64_t seed) noexcept : state_(seed) {}

    std::uint64_t next() noexcept;
    // Uniform in low..high, both included.
    std::int64_t between(std::int64_t low, std::int64_t high) noexcept;
    // True with probability percent / 100.
    bool percent(int percent) noexcept { return between(1, 100) <= percent; }

    template <class T, std::size_t N>
    T pick(const T (&values)[N]) noexcept {
        return values[between(0, static_cast<std::int64_t>(N) - 1)];
    }

private:
    std::uint64_t state_;
};

// A trace record that owns its samples, sized by the record's own
// position-to-index rule so that every admissible marker has its samples.
struct GeneratedTrace {
    TraceRecord record{};
    std::vector<std::uint16_t> levels;
    std::vector<std::uint32_t> linear;
    std::vector<std::int64_t> features;   // sample indices worth a marker: events, rows, limits
    std::vector<std::int32_t> positions;  // marker positions worth trying, in and just out of range
    std::int32_t layoutSpacing = 1;       // the spacing the samples were laid out with, even where the
                                          // record's own is spoilt on purpose

    const TraceRecord* sync() noexcept;
};

// Geometry of a trace: where it starts, its spacing and how many samples.
struct Geometry {
    std::int32_t distStart;
    std::int32_t sampleSpacing;
    std::int64_t samples;
};

// A trace of the given geometry with random samples, segment table and
// acquisition fields, spread over every case the library tells apart.
GeneratedTrace generateTrace(Random& random, const Geometry& geometry);

// A random geometry: mostly short traces, odd and even spacings, start
// positions on both sides of zero.
Geometry randomGeometry(Random& random);

// A trace whose return-loss ranges sit on the steps of the result: range i
// spans features[2i]..features[2i+1], a level-coded sample followed by raw
// samples that bring the integral to the smallest value whose 10000*log10
// reaches an integer (give or take one). There the truncated logarithm
// depends on the last bit of the decoded sample and of the logarithm itself.
GeneratedTrace integralStepTrace(Random& random, int ranges);

// A position whose relative index is `index` (or the nearest the record
// allows), within distStart..distEnd.
std::int32_t positionOfIndex(const GeneratedTrace& trace, std::int64_t index);

}  // namespace conformance
