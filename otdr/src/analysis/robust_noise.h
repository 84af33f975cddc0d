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

    // The estimate again, in the blocks that hold entries from..to, from
    // `values` (the same entries, some now NaN), each block at most its
    // present value: a block left with fewer than `leastEntries` entries
    // takes its nearest block's own estimate where that is lower.
    void refine(const std::vector<double>& values, std::size_t leastEntries, std::int64_t from, std::int64_t to);

    // What refine would give `entry` with the entries from..to also left out.
    double without(const std::vector<double>& values, std::size_t leastEntries, std::int64_t entry, std::int64_t from,
                   std::int64_t to) const;

private:
    // The block's estimate from its entries, those from..to left out; NaN
    // with fewer than `leastEntries` of them.
    double estimate(const std::vector<double>& values, std::int64_t block, std::size_t leastEntries, std::int64_t from,
                    std::int64_t to) const;
    double nearestOwn(std::int64_t block) const;

    std::int64_t blockSize_;
    double floor_;
    std::vector<double> sigma_;
    std::vector<std::uint8_t> own_;  // the block's value is its own estimate, not a neighbour's
};

// The per-sample noise of the levels: from the second differences
// y[j] - (y[j-1] + y[j+1]) / 2, which a straight line leaves at 0 and whose
// variance is 1.5 times the samples' for white noise.
std::vector<double> secondDifferences(const std::uint16_t* levels, std::int64_t count);

}  // namespace otdr::analysis
