// Statistics of a stretch of a record's levels, the window rule's and the comparison's alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "measqelm.h"

namespace otdr {

// The median level of levels[first .. last] (inclusive, first <= last).
inline double medianLevel(const TraceRecord& record, std::int64_t first, std::int64_t last) {
    std::vector<std::uint16_t> stretch(record.levels + first, record.levels + last + 1);
    const auto middle = stretch.begin() + static_cast<std::ptrdiff_t>(stretch.size() / 2);
    std::nth_element(stretch.begin(), middle, stretch.end());
    return *middle;
}

// The sample noise of levels[first .. last]: the root mean square of
// successive differences over sqrt(2); 0 for a single sample.
inline double sampleNoise(const TraceRecord& record, std::int64_t first, std::int64_t last) {
    if (last <= first) return 0.0;
    double squares = 0.0;
    for (std::int64_t i = first + 1; i <= last; ++i) {
        const double step = static_cast<double>(record.levels[i]) - record.levels[i - 1];
        squares += step * step;
    }
    return std::sqrt(squares / static_cast<double>(last - first) / 2.0);
}

}  // namespace otdr
