// The simulated receiver's rounding, settling, saturation and noise.
#include "receiver.h"

#include <algorithm>
#include <cmath>

#include "../noise.h"

namespace otdr {
namespace {

// One pass of a centred running mean `width` cells wide (odd); before the
// start the values continue at `before`, after the end at the last value.
void runningMean(std::vector<double>& values, std::size_t width, double before) {
    if (width < 3 || values.empty()) return;
    const std::size_t half = width / 2;
    const std::size_t n = values.size();
    std::vector<double> cumulative(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) cumulative[i + 1] = cumulative[i] + values[i];
    const auto sumTo = [&](std::ptrdiff_t k) {  // sum of values[-inf .. k), relative to index 0
        if (k <= 0) return static_cast<double>(k) * before;
        if (static_cast<std::size_t>(k) >= n)
            return cumulative[n] + static_cast<double>(static_cast<std::size_t>(k) - n) * values.back();
        return cumulative[static_cast<std::size_t>(k)];
    };
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto from = static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(half);
        const auto to = static_cast<std::ptrdiff_t>(i + half + 1);
        out[i] = (sumTo(to) - sumTo(from)) / static_cast<double>(width);
    }
    values.swap(out);
}

}  // namespace

double roundingM(const ReceiverModel& receiver, double pulseM, double spacingM) {
    const double a = receiver.roundingPerPulse * pulseM;
    const double b = receiver.roundingPerSample * spacingM;
    const double c = receiver.roundingNs * 0.1;
    return std::sqrt(a * a + b * b + c * c);
}

void gaussianSmooth(std::vector<double>& values, double sigmaM, double stepM, std::optional<double> before) {
    const double sigma = sigmaM / stepM;
    if (!(sigma >= 0.5) || values.empty()) return;
    // Three running means of width w have the variance 3 (w^2 - 1) / 12.
    const double width = std::sqrt(4.0 * sigma * sigma + 1.0);
    auto w = static_cast<std::size_t>(std::lround(width));
    if (w % 2 == 0) ++w;
    const double start = before.value_or(values.front());
    for (int pass = 0; pass < 3; ++pass) runningMean(values, w, start);
}

void roundPower(std::vector<double>& cells, double sigmaM, double delayM, double stepM, double before) {
    const double delayCells = std::round(delayM / stepM);
    if (cells.empty() || (!(sigmaM / stepM >= 0.5) && !(delayCells >= 1.0))) return;
    // The cells from where the smoothing reaches back into the first ones
    // (three running means of about two deviations reach three).
    const auto pad = static_cast<std::size_t>(std::ceil(4.0 * sigmaM / stepM)) + 1;
    std::vector<double> padded(pad, before);
    padded.insert(padded.end(), cells.begin(), cells.end());
    gaussianSmooth(padded, sigmaM, stepM, before);
    const double shift = std::min(delayCells, static_cast<double>(cells.size()));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const double from = static_cast<double>(pad + i) - shift;
        cells[i] = from >= 0.0 ? padded[static_cast<std::size_t>(from)] : before;
    }
}

void settle(std::vector<double>& samples, double spacingM, double timeConstantM) {
    if (!(timeConstantM > 0.0) || samples.empty()) return;
    const double gain = 1.0 - std::exp(-spacingM / timeConstantM);
    double state = samples.front();
    for (double& sample : samples) {
        state += gain * (sample - state);
        sample = state;
    }
}

std::vector<double> receiverNoise(const ReceiverModel& receiver, std::uint64_t seed, std::size_t sampleCount,
                                  int cellsPerSample, double spacingM, double pulseM) {
    GaussianNoise noise(seed);
    std::vector<double> samples(sampleCount);
    if (!receiver.noiseThroughReceiver) {
        for (double& s : samples) s = noise.next();
        return samples;
    }
    const auto cells = static_cast<std::size_t>(cellsPerSample);
    std::vector<double> fine(sampleCount * cells);
    for (double& v : fine) v = noise.next();
    const double cellM = spacingM / cellsPerSample;
    gaussianSmooth(fine, roundingM(receiver, pulseM, spacingM), cellM);
    // Each sample integrates the noise over its own interval, as the
    // converter's sample-and-hold and the averaging do.
    for (std::size_t i = 0; i < sampleCount; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < cells; ++j) sum += fine[i * cells + j];
        samples[i] = sum;
    }
    settle(samples, spacingM, receiver.settlingPerPulse * pulseM + receiver.settlingNs * 0.1);
    double squares = 0.0;
    for (double s : samples) squares += s * s;
    const double rms = std::sqrt(squares / static_cast<double>(sampleCount));
    if (rms > 0.0)
        for (double& s : samples) s /= rms;
    return samples;
}

void saturate(std::vector<double>& power, double fullScale, const ReceiverModel& receiver, double spacingM,
              double pulseM) {
    const double timeConstantM = receiver.saturationTailPulses * pulseM + receiver.saturationTailNs * 0.1;
    const bool tail = receiver.saturationTailShare > 0.0 && timeConstantM > 0.0;
    const double keep = tail ? std::exp(-spacingM / timeConstantM) : 0.0;
    double state = 0.0;  // the returning share of the clipped power
    for (double& p : power) {
        const double over = std::max(p - fullScale, 0.0);
        p = std::min(p, fullScale) + state;
        if (tail) state = state * keep + receiver.saturationTailShare * over * (1.0 - keep);
    }
}

}  // namespace otdr
