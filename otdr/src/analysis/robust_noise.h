// The noise of a quantity along the trace, estimated robustly block by block.
#pragma once

#include <cstdint>
#include <vector>

namespace otdr::analysis {

// The standard deviation of `values` in consecutive blocks of `blockSize`
// entries, from the median absolute deviation (1.4826 times it, which is
// the standard deviation for Gaussian noise and ignores the few entries an
// event moves). NaN entries do not count. Each block takes at most 512
// entries, evenly spread, so the cost stays linear whatever the block. A
// block with fewer than 8 entries takes its neighbour's value; none is
// below `floor`.
class BlockNoise {
public:
    BlockNoise(const std::vector<double>& values, std::int64_t blockSize, double floor);

    double at(std::int64_t entry) const;

private:
    std::int64_t blockSize_;
    std::vector<double> sigma_;
};

// The per-sample noise of the levels: from the second differences
// y[j] - (y[j-1] + y[j+1]) / 2, which a straight line leaves at 0 and whose
// variance is 1.5 times the samples' for white noise.
std::vector<double> secondDifferences(const std::uint16_t* levels, std::int64_t count);

}  // namespace otdr::analysis
