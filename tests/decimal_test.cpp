// Decimal logarithm and power of ten: correctly rounded, checked against
// quadruple precision and against the cases where C libraries disagree.
#include "frame/decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/quad.h"

namespace {

using meas::decimalLog;
using meas::decimalPower;

// The double nearest to 113-bit reference values (their own error is far
// below the distance to a rounding midpoint for every input used here).
double referenceLog(double x) { return static_cast<double>(meas::quadLog10(x)); }
double referencePower(double y) { return static_cast<double>(meas::quadPow(10, y)); }

std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

TEST(DecimalLog, PowersOfTenAreExact) {
    double power = 1.0;
    for (int k = 0; k <= 22; ++k, power *= 10.0) {
        EXPECT_EQ(decimalLog(power), k);
        EXPECT_EQ(decimalPower(k), power) << k;
    }
}

TEST(DecimalLog, TermsOfTheReturnLoss) {
    // 5000*log10(2^24) and the worked example's spacing, pulse and integral.
    EXPECT_EQ(std::trunc(5000.0 * decimalLog(16777216.0)), 36123);
    EXPECT_EQ(std::trunc(10000.0 * decimalLog(200 * 0.01)), 3010);
    EXPECT_EQ(std::trunc(10000.0 * decimalLog(200 * 0.1)), 13010);
    EXPECT_EQ(std::trunc(10000.0 * decimalLog(2e8)), 83010);
    EXPECT_EQ(std::trunc(10000.0 * decimalLog(10 * 0.01)), -10000);
    // A level-coded sample of level 40000 under the offset -36123: 10^0.7754.
    EXPECT_EQ(std::trunc(decimalPower(3877 * 0.0002)), 5);
}

// Integrals on a step of the return loss where glibc's log10 and another C
// library's differ in the last bit, which moves the truncated 10000*log10 by
// one: the nearest double, from a 60-digit evaluation.
TEST(DecimalLog, IntegralsOnAStepWhereCLibrariesDisagree) {
    struct Case {
        double integral;
        double log;
        int term;
    };
    const Case cases[] = {
        {7296254933925058.0, 0x1.fb9e83e425aedp+3, 158630}, {7631325887051011.0, 0x1.fc3e425aee631p+3, 158825},
        {6480372941922874.0, 0x1.f9f8a0902ddffp+3, 158115}, {228717818453151.0, 0x1.cb7f62b6ae7d5p+3, 143593},
        {3064784905370023.0, 0x1.ef9096bb98c7dp+3, 154863}, {929180313823659.0, 0x1.defaacd9e83e3p+3, 149680},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(decimalLog(c.integral)), std::bit_cast<std::uint64_t>(c.log))
            << c.integral;
        EXPECT_EQ(std::trunc(10000.0 * decimalLog(c.integral)), c.term) << c.integral;
    }
}

// Decode exponents and level offsets where glibc's pow or mingw-w64's pow
// rounds the other way; above 2^48 that changes the truncated value.
TEST(DecimalPower, ExponentsWhereCLibrariesDisagree) {
    struct Case {
        int exponent;
        double power;
    };
    const Case cases[] = {
        {-32095, 0x1.992a9370f594dp-22}, {-30250, 0x1.de7c98a1bed72p-21}, {-18657, 0x1.85404ba35c062p-13},
        {73313, 0x1.a2372e1575d10p+48},  {79486, 0x1.c09f21e97d06fp+52},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(decimalPower(c.exponent * 0.0002)),
                  std::bit_cast<std::uint64_t>(c.power))
            << c.exponent;
    EXPECT_EQ(std::trunc(decimalPower(79486 * 0.0002)), 7892234847899759.0);
}

TEST(DecimalLog, MatchesQuadruplePrecision) {
    for (std::uint32_t x = 1; x <= 100000; ++x) ASSERT_EQ(decimalLog(x), referenceLog(x)) << x;
    for (std::int32_t x = 1; x <= 100000; ++x) {
        ASSERT_EQ(decimalLog(x * 0.01), referenceLog(x * 0.01)) << x << " * 0.01";
        ASSERT_EQ(decimalLog(x * 0.1), referenceLog(x * 0.1)) << x << " * 0.1";
    }
    std::uint64_t state = 1;
    for (int i = 0; i < 200000; ++i) {
        const double mantissa = static_cast<double>((splitmix(state) >> 11) | 1);  // never 0
        const double x = std::ldexp(mantissa, static_cast<int>(splitmix(state) % 200) - 100);
        ASSERT_EQ(decimalLog(x), referenceLog(x)) << std::hexfloat << x;
    }
}

TEST(DecimalPower, MatchesQuadruplePrecision) {
    // Every level offset and decode exponent the integration can form.
    for (std::int32_t e = -70000; e <= 120000; ++e)
        ASSERT_EQ(decimalPower(e * 0.0002), referencePower(e * 0.0002)) << e;
    std::uint64_t state = 2;
    for (int i = 0; i < 100000; ++i) {
        const double y = std::ldexp(static_cast<double>(splitmix(state) >> 11), -53) * 600.0 - 300.0;
        ASSERT_EQ(decimalPower(y), referencePower(y)) << std::hexfloat << y;
    }
}

TEST(DecimalLog, OutsideTheDomain) {
    EXPECT_EQ(decimalLog(0.0), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(decimalLog(-1.0)));
    EXPECT_EQ(decimalLog(HUGE_VAL), HUGE_VAL);
    EXPECT_EQ(decimalPower(400.0), HUGE_VAL);
    EXPECT_EQ(decimalPower(-400.0), 0.0);
    EXPECT_TRUE(std::isnan(decimalPower(NAN)));
}

}  // namespace
