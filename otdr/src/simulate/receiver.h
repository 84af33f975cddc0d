// The simulated receiver: its rounding, its settling, its recovery from
// saturation, and the noise it adds, filtered as the signal is.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "otdr/simulate/simulator.h"

namespace otdr {

// The rounding's standard deviation in metres for a pulse and spacing.
double roundingM(const ReceiverModel& receiver, double pulseM, double spacingM);

// Gaussian smoothing of `values` on a grid of `stepM`, by three passes of a
// running mean (a near-Gaussian of the same variance, reaching 3 standard
// deviations either side); before the start the values continue at
// `before` (unset: the first value), after the end at the last value.
void gaussianSmooth(std::vector<double>& values, double sigmaM, double stepM,
                    std::optional<double> before = std::nullopt);

// Delays `values` on a grid of `stepM` by `delayM` (rounded to the grid);
// before the start they continue at `before`.
void delay(std::vector<double>& values, double delayM, double stepM, double before);

// The settling pole over samples.
void settle(std::vector<double>& samples, double spacingM, double timeConstantM);

// The receiver noise at the samples, zero mean and unit rms: independent
// samples, or white noise on `cellsPerSample` cells a sample passed through
// the rounding and the settling and scaled back to unit rms.
std::vector<double> receiverNoise(const ReceiverModel& receiver, std::uint64_t seed, std::size_t sampleCount,
                                  int cellsPerSample, double spacingM, double pulseM);

// Clips the power at `fullScale`; a share of what was clipped returns after
// it with the model's saturation tail.
void saturate(std::vector<double>& power, double fullScale, const ReceiverModel& receiver, double spacingM,
              double pulseM);

}  // namespace otdr
