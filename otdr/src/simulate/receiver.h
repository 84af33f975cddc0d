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

// The receiver's rounding of the returned power over cells of `stepM`
// from 0 m: the Gaussian smoothing, delayed by `delayM` (rounded to the
// cells). Before 0 m the power is `before`; what the smoothing spreads of
// the first cells' power (the front panel's reflection) to before 0 m
// arrives after 0 m as far as the delay brings it.
void roundPower(std::vector<double>& cells, double sigmaM, double delayM, double stepM, double before);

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
