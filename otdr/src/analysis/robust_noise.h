// The noise of a quantity along the trace, estimated robustly block by block.
#pragma once

#include <algorithm>
#include <cmath>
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
    // `values` (the same entries, some now NaN). A block left with fewer
    // than `leastEntries` entries takes its nearest block's own estimate,
    // scaled by how `reference` (a noise that stays estimable there, such
    // as the trace's sample noise, by entry) changes between the two; with
    // no such block its present estimate stands.
    template <typename Reference>
    void refine(const std::vector<double>& values, std::size_t leastEntries, std::int64_t from, std::int64_t to,
                Reference reference);

    // What refine would give `entry` with the entries from..to also left out.
    template <typename Reference>
    double without(const std::vector<double>& values, std::size_t leastEntries, std::int64_t entry, std::int64_t from,
                   std::int64_t to, Reference reference) const;

private:
    // The block's estimate from its entries, those from..to left out; NaN
    // with fewer than `leastEntries` of them.
    double estimate(const std::vector<double>& values, std::int64_t block, std::size_t leastEntries, std::int64_t from,
                    std::int64_t to) const;
    // The nearest block with its own estimate, -1 for none.
    std::int64_t nearestOwn(std::int64_t block) const;
    template <typename Reference>
    double borrowed(std::int64_t block, Reference reference) const;

    std::int64_t blockSize_;
    double floor_;
    std::vector<double> sigma_;
    std::vector<std::uint8_t> own_;  // the block's value is its own estimate, not a neighbour's
};

template <typename Reference>
double BlockNoise::borrowed(std::int64_t block, Reference reference) const {
    const std::int64_t near = nearestOwn(block);
    if (near < 0) return sigma_[static_cast<std::size_t>(block)];
    const double here = reference(block * blockSize_ + blockSize_ / 2);
    const double there = reference(near * blockSize_ + blockSize_ / 2);
    const double scale = there > 0.0 && here > 0.0 ? here / there : 1.0;
    return std::max(floor_, sigma_[static_cast<std::size_t>(near)] * scale);
}

template <typename Reference>
void BlockNoise::refine(const std::vector<double>& values, std::size_t leastEntries, std::int64_t from, std::int64_t to,
                        Reference reference) {
    const auto blocks = static_cast<std::int64_t>(sigma_.size());
    const std::int64_t first = std::clamp<std::int64_t>(from / blockSize_, 0, blocks - 1);
    const std::int64_t last = std::clamp<std::int64_t>(to / blockSize_, 0, blocks - 1);
    std::vector<std::int64_t> lacking;
    for (std::int64_t b = first; b <= last; ++b) {
        const double again = estimate(values, b, leastEntries, 0, -1);
        if (std::isnan(again)) {
            lacking.push_back(b);
            own_[static_cast<std::size_t>(b)] = 0;
            continue;
        }
        sigma_[static_cast<std::size_t>(b)] = again;
        own_[static_cast<std::size_t>(b)] = 1;
    }
    for (const std::int64_t b : lacking) sigma_[static_cast<std::size_t>(b)] = borrowed(b, reference);
}

template <typename Reference>
double BlockNoise::without(const std::vector<double>& values, std::size_t leastEntries, std::int64_t entry,
                           std::int64_t from, std::int64_t to, Reference reference) const {
    const std::int64_t block =
        std::clamp<std::int64_t>(entry / blockSize_, 0, static_cast<std::int64_t>(sigma_.size()) - 1);
    const double again = estimate(values, block, leastEntries, from, to);
    return std::isnan(again) ? borrowed(block, reference) : again;
}

// The per-sample noise of the levels: from the second differences
// y[j] - (y[j-1] + y[j+1]) / 2, which a straight line leaves at 0 and whose
// variance is 1.5 times the samples' for white noise.
std::vector<double> secondDifferences(const std::uint16_t* levels, std::int64_t count);

}  // namespace otdr::analysis
