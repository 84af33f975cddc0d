// Reproducible Gaussian noise for the simulator, the same on every platform.
#pragma once

#include <cstdint>

namespace otdr {

// splitmix64 with the Box-Muller transform: the standard library's
// distributions differ between implementations, so a simulated trace would
// not be the same file everywhere with them.
class GaussianNoise {
public:
    explicit GaussianNoise(std::uint64_t seed) : state_(seed) {}

    // A sample of the standard normal distribution.
    double next();

private:
    double uniform();  // in (0, 1]

    std::uint64_t state_;
    double spare_ = 0.0;
    bool hasSpare_ = false;
};

}  // namespace otdr
