// Reproducible Gaussian noise for the simulator.
#include "noise.h"

#include <cmath>
#include <numbers>

namespace otdr {

double GaussianNoise::uniform() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // The top 53 bits plus one, so that the logarithm below never sees 0.
    return (static_cast<double>(z >> 11) + 1.0) / 9007199254740992.0;
}

double GaussianNoise::next() {
    if (hasSpare_) {
        hasSpare_ = false;
        return spare_;
    }
    const double radius = std::sqrt(-2.0 * std::log(uniform()));
    const double angle = 2.0 * std::numbers::pi * uniform();
    spare_ = radius * std::sin(angle);
    hasSpare_ = true;
    return radius * std::cos(angle);
}

}  // namespace otdr
