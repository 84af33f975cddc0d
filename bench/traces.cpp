// Simulated traces: backscatter with noise, splices and reflections.
#include "traces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace measbench {
namespace {

constexpr std::int32_t kSpacing = 50;
constexpr std::uint32_t kBaseline = 1000;
constexpr std::size_t kReflectionEvery = 7000;
constexpr std::size_t kReflectionLength = 30;

// A fixed noise sequence (xorshift), the same on every run.
class Noise {
public:
    // Roughly normal, mean 0 and deviation `sigma`: a sum of four uniforms.
    double next(double sigma) {
        double sum = 0;
        for (int i = 0; i < 4; ++i) sum += static_cast<double>(step()) / 4294967296.0 - 0.5;
        return sum * sigma * 1.7;
    }

private:
    std::uint32_t step() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    std::uint32_t state_ = 2463534242u;
};

bool inReflection(std::size_t i) { return i % kReflectionEvery >= kReflectionEvery - kReflectionLength; }

// Backscatter of sample i in the unit of a row with scale 2^24: 2^31 at the
// start, falling 0.05 dB per 1000 samples on the 10*log10 scale, less 0.3 dB
// at each splice, with reflections 100 times stronger.
double powerAt(std::size_t i) {
    const double splices = static_cast<double>(i / 20000);
    const double decibels = -0.05 * static_cast<double>(i) / 1000.0 * 10.0 - 0.3 * splices;
    const double power = 2147483648.0 * std::pow(10.0, decibels / 10.0);
    return inReflection(i) ? power * 100.0 : power;
}

std::uint16_t levelOf(double power) {
    const double level = 5000.0 * std::log10(std::max(power, 1.0));
    return static_cast<std::uint16_t>(std::clamp(level, 0.0, 65535.0));
}

std::uint32_t rawWordOf(double value, std::uint32_t baseline) {
    const double word = std::clamp(value + baseline, 0.0, 4278190079.0);  // 0xFEFFFFFF
    return static_cast<std::uint32_t>(word);
}

meastest::Trace simulated(std::size_t count, std::uint32_t (*word)(std::size_t, double, std::uint16_t)) {
    meastest::Trace trace(count, kSpacing);
    trace.record.segments[0].baseline = kBaseline;
    Noise noise;
    for (std::size_t i = 0; i < count; ++i) {
        const double power = powerAt(i) + noise.next(3000.0);
        trace.levels[i] = levelOf(power);
        trace.linear[i] = word(i, power, trace.levels[i]);
    }
    trace.sync();
    return trace;
}

std::uint32_t levelCoded(std::uint16_t level) { return 0xFF000000u | level; }

}  // namespace

meastest::Trace rawTrace(std::size_t count) {
    return simulated(count, [](std::size_t, double power, std::uint16_t) { return rawWordOf(power, kBaseline); });
}

meastest::Trace levelCodedTrace(std::size_t count) {
    return simulated(count, [](std::size_t, double, std::uint16_t level) { return levelCoded(level); });
}

meastest::Trace mixedTrace(std::size_t count) {
    // Rows of 17000 samples (the last one takes the rest); row r divides
    // by 4^r, its scale being 2^24 / 4^r.
    meastest::Trace trace = simulated(count, [](std::size_t i, double power, std::uint16_t level) {
        const std::size_t row = std::min<std::size_t>(2, i / 17000);
        const double divisor = static_cast<double>(1u << (2 * row));
        const bool saturates = i < 5000 || inReflection(i);
        return saturates ? levelCoded(level) : rawWordOf(power / divisor, kBaseline);
    });
    trace.record.segCount = 3;
    for (int row = 0; row < 3; ++row) {
        SegmentEntry& entry = trace.record.segments[row];
        entry = meastest::plainRow(17000 * row, row == 2 ? static_cast<std::int32_t>(count - 1) : 17000 * row + 16999);
        entry.countC = 1u << (2 * row);
        entry.baseline = static_cast<std::int32_t>(kBaseline);
    }
    trace.sync();
    return trace;
}

}  // namespace measbench
