// Block-wise median absolute deviations.
#include "analysis/robust_noise.h"

#include <algorithm>
#include <cmath>

namespace otdr::analysis {
namespace {

constexpr std::int64_t kMaxPerBlock = 512;
constexpr std::size_t kMinPerBlock = 8;
constexpr double kMadToSigma = 1.4826;

double medianOf(std::vector<double>& values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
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
    const std::int64_t step = (blockSize_ + kMaxPerBlock - 1) / kMaxPerBlock;
    std::vector<double> taken;
    const std::int64_t end = std::min(count, (block + 1) * blockSize_);
    for (std::int64_t k = block * blockSize_; k < end; k += step)
        if ((k < from || k > to) && !std::isnan(values[static_cast<std::size_t>(k)]))
            taken.push_back(values[static_cast<std::size_t>(k)]);
    if (taken.size() < std::max(leastEntries, kMinPerBlock)) return NAN;
    const double centre = medianOf(taken);
    for (double& v : taken) v = std::abs(v - centre);
    return std::max(floor_, kMadToSigma * medianOf(taken));
}

double BlockNoise::nearestOwn(std::int64_t block) const {
    const auto blocks = static_cast<std::int64_t>(sigma_.size());
    for (std::int64_t d = 1; d < blocks; ++d) {
        if (block - d >= 0 && own_[static_cast<std::size_t>(block - d)])
            return sigma_[static_cast<std::size_t>(block - d)];
        if (block + d < blocks && own_[static_cast<std::size_t>(block + d)])
            return sigma_[static_cast<std::size_t>(block + d)];
    }
    return INFINITY;
}

void BlockNoise::refine(const std::vector<double>& values, std::size_t leastEntries, std::int64_t from,
                        std::int64_t to) {
    const auto blocks = static_cast<std::int64_t>(sigma_.size());
    const std::int64_t first = std::clamp<std::int64_t>(from / blockSize_, 0, blocks - 1);
    const std::int64_t last = std::clamp<std::int64_t>(to / blockSize_, 0, blocks - 1);
    std::vector<std::int64_t> lacking;
    for (std::int64_t b = first; b <= last; ++b) {
        const double again = estimate(values, b, leastEntries, 0, -1);
        if (std::isnan(again)) {
            lacking.push_back(b);
            continue;
        }
        sigma_[static_cast<std::size_t>(b)] = std::min(sigma_[static_cast<std::size_t>(b)], again);
        own_[static_cast<std::size_t>(b)] = 1;
    }
    for (const std::int64_t b : lacking)
        sigma_[static_cast<std::size_t>(b)] = std::min(sigma_[static_cast<std::size_t>(b)], nearestOwn(b));
}

double BlockNoise::without(const std::vector<double>& values, std::size_t leastEntries, std::int64_t entry,
                           std::int64_t from, std::int64_t to) const {
    const std::int64_t block =
        std::clamp<std::int64_t>(entry / blockSize_, 0, static_cast<std::int64_t>(sigma_.size()) - 1);
    const double again = estimate(values, block, leastEntries, from, to);
    return std::min(sigma_[static_cast<std::size_t>(block)], std::isnan(again) ? nearestOwn(block) : again);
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
