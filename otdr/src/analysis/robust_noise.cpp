// Block-wise median absolute deviations.
#include "analysis/robust_noise.h"

#include <algorithm>
#include <cmath>

namespace otdr::analysis {
namespace {

constexpr std::int64_t kMaxPerBlock = 512;
constexpr std::size_t kMinPerBlock = 8;
constexpr double kMadToSigma = 1.4826;

// Reorders its argument, which must not be empty. For an even count it takes the upper of the two
// middle values: 3 for 1, 2, 3, 4.
double medianOf(std::vector<double>& values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

BlockNoise::BlockNoise(const std::vector<double>& values, std::int64_t blockSize, double floor)
    : blockSize_(std::max<std::int64_t>(1, blockSize)) {
    const auto count = static_cast<std::int64_t>(values.size());
    const std::int64_t blocks = (count + blockSize_ - 1) / blockSize_;
    // Rounded up, so that a block never yields more than the cap: 1000 entries give a step of 2
    // and 500 taken.
    const std::int64_t step = (blockSize_ + kMaxPerBlock - 1) / kMaxPerBlock;
    std::vector<double> taken;
    // At least one block even for no values, so that at() has an entry to clamp to.
    std::vector<double> sigma(static_cast<std::size_t>(std::max<std::int64_t>(blocks, 1)), NAN);
    for (std::int64_t b = 0; b < blocks; ++b) {
        taken.clear();
        const std::int64_t end = std::min(count, (b + 1) * blockSize_);
        for (std::int64_t k = b * blockSize_; k < end; k += step)
            if (!std::isnan(values[static_cast<std::size_t>(k)])) taken.push_back(values[static_cast<std::size_t>(k)]);
        if (taken.size() < kMinPerBlock) continue;
        const double centre = medianOf(taken);
        // The deviations overwrite the values in place; the order medianOf left them in does not
        // matter to the second median.
        for (double& v : taken) v = std::abs(v - centre);
        sigma[static_cast<std::size_t>(b)] = std::max(floor, kMadToSigma * medianOf(taken));
    }
    // Blocks without enough entries borrow from the nearest block before,
    // else after; with none at all, the floor.
    double last = NAN;
    for (double& s : sigma) {
        if (std::isnan(s))
            s = last;
        else
            last = s;
    }
    // After the forward pass only blocks ahead of the first estimate are still NaN, so this pass
    // fills just those.
    last = NAN;
    for (auto it = sigma.rbegin(); it != sigma.rend(); ++it) {
        if (std::isnan(*it))
            *it = last;
        else
            last = *it;
    }
    for (double& s : sigma)
        if (std::isnan(s)) s = floor;
    sigma_ = std::move(sigma);
}

// An entry outside the values gets the first or last block's noise.
double BlockNoise::at(std::int64_t entry) const {
    const std::int64_t block =
        std::clamp<std::int64_t>(entry / blockSize_, 0, static_cast<std::int64_t>(sigma_.size()) - 1);
    return sigma_[static_cast<std::size_t>(block)];
}

// The two end samples lack a neighbour and stay NaN, which BlockNoise skips. Dividing by the root
// of 1.5 brings the result back to the scale of one sample's noise: levels 10, 13, 10 give 3 /
// 1.225, about 2.45.
std::vector<double> secondDifferences(const std::uint16_t* levels, std::int64_t count) {
    std::vector<double> out(static_cast<std::size_t>(count), NAN);
    for (std::int64_t j = 1; j + 1 < count; ++j)
        out[static_cast<std::size_t>(j)] =
            (levels[j] - (static_cast<double>(levels[j - 1]) + levels[j + 1]) / 2.0) / std::sqrt(1.5);
    return out;
}

}  // namespace otdr::analysis
