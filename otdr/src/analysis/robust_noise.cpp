// Block-wise median absolute deviations.
#include "analysis/robust_noise.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace otdr::analysis {
namespace {

constexpr std::size_t kMaxPerBlock = 512;
constexpr std::size_t kMinPerBlock = 8;
constexpr double kMadToSigma = 1.4826;

double medianOf(double* first, double* last) {
    double* middle = first + (last - first) / 2;
    std::nth_element(first, middle, last);
    return *middle;
}

}  // namespace

BlockNoise::BlockNoise(const std::vector<double>& values, std::int64_t blockSize, double floor)
    : blockSize_(std::max<std::int64_t>(1, blockSize)), floor_(floor) {
    const auto count = static_cast<std::int64_t>(values.size());
    const std::int64_t blocks = std::max<std::int64_t>(1, (count + blockSize_ - 1) / blockSize_);
    sigma_.assign(static_cast<std::size_t>(blocks), NAN);
    own_.assign(sigma_.size(), 0);
    for (std::int64_t b = 0; b < blocks; ++b) {
        sigma_[static_cast<std::size_t>(b)] = estimate(values, b, kMinPerBlock, 0, -1);
        own_[static_cast<std::size_t>(b)] = !std::isnan(sigma_[static_cast<std::size_t>(b)]);
    }
    // Blocks without enough entries borrow from the nearest block before,
    // else after; with none at all, the floor.
    double last = NAN;
    for (double& s : sigma_) {
        if (std::isnan(s))
            s = last;
        else
            last = s;
    }
    last = NAN;
    for (auto it = sigma_.rbegin(); it != sigma_.rend(); ++it) {
        if (std::isnan(*it))
            *it = last;
        else
            last = *it;
    }
    for (double& s : sigma_)
        if (std::isnan(s)) s = floor;
}

double BlockNoise::estimate(const std::vector<double>& values, std::int64_t block, std::size_t leastEntries,
                            std::int64_t from, std::int64_t to) const {
    const auto count = static_cast<std::int64_t>(values.size());
    const std::int64_t perBlock = kMaxPerBlock, step = (blockSize_ + perBlock - 1) / perBlock;
    // At most kMaxPerBlock entries, since step spreads them over the block.
    std::array<double, kMaxPerBlock> taken;
    std::size_t n = 0;
    const std::int64_t end = std::min(count, (block + 1) * blockSize_);
    for (std::int64_t k = block * blockSize_; k < end && n < taken.size(); k += step)
        if ((k < from || k > to) && !std::isnan(values[static_cast<std::size_t>(k)]))
            taken[n++] = values[static_cast<std::size_t>(k)];
    if (n < std::max(leastEntries, kMinPerBlock)) return NAN;
    const double centre = medianOf(taken.data(), taken.data() + n);
    for (std::size_t k = 0; k < n; ++k) taken[k] = std::abs(taken[k] - centre);
    return std::max(floor_, kMadToSigma * medianOf(taken.data(), taken.data() + n));
}

std::int64_t BlockNoise::nearestOwn(std::int64_t block) const {
    const auto blocks = static_cast<std::int64_t>(sigma_.size());
    for (std::int64_t d = 1; d < blocks; ++d) {
        if (block - d >= 0 && own_[static_cast<std::size_t>(block - d)]) return block - d;
        if (block + d < blocks && own_[static_cast<std::size_t>(block + d)]) return block + d;
    }
    return -1;
}

double BlockNoise::at(std::int64_t entry) const {
    const std::int64_t block =
        std::clamp<std::int64_t>(entry / blockSize_, 0, static_cast<std::int64_t>(sigma_.size()) - 1);
    return sigma_[static_cast<std::size_t>(block)];
}

std::vector<double> secondDifferences(const std::uint16_t* levels, std::int64_t count) {
    std::vector<double> out(static_cast<std::size_t>(count), NAN);
    for (std::int64_t j = 1; j + 1 < count; ++j)
        out[static_cast<std::size_t>(j)] =
            (levels[j] - (static_cast<double>(levels[j - 1]) + levels[j + 1]) / 2.0) / std::sqrt(1.5);
    return out;
}

}  // namespace otdr::analysis
