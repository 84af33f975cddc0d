// Properties of the companion level conversions that the measurements rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "fileqelm.h"

namespace {

constexpr std::uint32_t kTop = FILEQELM_LEVEL_MAX;

TEST(LevelConversion, LinearOfEveryLevelIsNearestAndNonDecreasing) {
    std::uint32_t previous = 0;
    for (std::uint32_t level = 0; level < kTop; ++level) {
        const std::uint32_t linear = e_cnvlin(level);
        ASSERT_GE(linear, previous) << level;
        // Within half a unit (plus the double's own error) of 10^(L/5000).
        const double exact = std::pow(10.0, level / 5000.0);
        ASSERT_LE(std::fabs(static_cast<double>(linear) - exact), 0.5 + exact * 1e-15) << level;
        previous = linear;
    }
}

TEST(LevelConversion, TopLevelAndAboveSaturateAndOnlyTheLowHalfCounts) {
    EXPECT_EQ(e_cnvlin(kTop - 1), 4293386635u);
    EXPECT_EQ(e_cnvlin(kTop), 0xFFFFFFFFu);
    EXPECT_EQ(e_cnvlin(65535), 0xFFFFFFFFu);
    EXPECT_EQ(e_cnvlin(0), 1u);
    EXPECT_EQ(e_cnvlin(5000), 10u);
    EXPECT_EQ(e_cnvlin(0xABCD0000u + 5000), 10u);
    EXPECT_EQ(e_cnvlin(0xFFFF0000u), 1u);
}

TEST(LevelConversion, LevelOfLinearRoundsToNearestLevel) {
    struct Case {
        std::uint32_t linear, level;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1505}, Case{10, 5000}, Case{16384, 21072},
                         Case{262144, 27093}, Case{990000, 29978}, Case{0xFFFFFFFFu, kTop}})
        EXPECT_EQ(e_log(c.linear), c.level) << c.linear;
}

TEST(LevelConversion, LevelOfLinearMatchesTheLogarithmAwayFromHalfLevels) {
    // Every 997th value: the table agrees with 5000*log10 rounded wherever
    // the double logarithm is not within its own error of a half level.
    for (std::uint64_t x = 1; x <= 0xFFFFFFFFu; x += 997) {
        const double level = 5000.0 * std::log10(static_cast<double>(x));
        if (std::fabs(level - std::floor(level) - 0.5) < 1e-9) continue;
        ASSERT_EQ(e_log(static_cast<std::uint32_t>(x)), static_cast<std::uint32_t>(std::lround(level))) << x;
    }
}

TEST(LevelConversion, LevelOfLinearChangesExactlyAtHalfLevels) {
    // Where the level steps up to L, the logarithm crosses L - 1/2: the
    // rounding is to nearest at every step. Small values skip levels (1 is
    // level 0, 2 is level 1505), so each step is found from the value side.
    std::uint32_t previousLevel = e_log(1);
    for (std::uint32_t level = 1; level <= kTop; ++level) {
        std::uint32_t low = 1, high = 0xFFFFFFFFu;  // smallest value of at least this level
        while (low < high) {
            const std::uint32_t mid = low + (high - low) / 2;
            if (e_log(mid) >= level) high = mid; else low = mid + 1;
        }
        const std::uint32_t stepLevel = e_log(low);
        ASSERT_GE(stepLevel, level);
        ASSERT_LT(e_log(low - 1), level) << level;
        ASSERT_GT(5000.0 * std::log10(static_cast<double>(low)), stepLevel - 0.5 - 1e-9) << low;
        ASSERT_LT(5000.0 * std::log10(static_cast<double>(low - 1)), level - 0.5 + 1e-9) << low;
        ASSERT_GE(stepLevel, previousLevel);
        previousLevel = stepLevel;
    }
    EXPECT_EQ(e_log(0xFFFFFFFFu), kTop);
    EXPECT_EQ(e_log(0), 0u);
}

TEST(LevelConversion, LevelOfLinearIsNonDecreasingOnEveryValueUpTo2To24) {
    std::uint32_t previous = 0;
    for (std::uint32_t x = 0; x < (1u << 24); ++x) {
        const std::uint32_t level = e_log(x);
        ASSERT_GE(level, previous) << x;
        previous = level;
    }
}

TEST(LevelConversion, EachInvertsTheOther) {
    for (std::uint32_t level = 0; level < kTop; ++level) {
        const std::uint32_t linear = e_cnvlin(level);
        const std::uint32_t back = e_log(linear);
        // Exact once neighbouring levels have distinct linear values.
        if (linear >= 2171) ASSERT_EQ(back, level) << level;
        else ASSERT_LE(std::abs(static_cast<int>(back) - static_cast<int>(level)),
                       static_cast<int>(std::ceil(5000.0 * std::log10(linear / (linear - 0.5)))) + 1) << level;
    }
}

TEST(LevelConversion, LevelOfProductIsSumOfLevels) {
    // The shifts 12041 and 16557 are the levels of 2^8 and 2^11.
    for (std::uint32_t shift : {12041u, 16557u}) {
        const int bits = shift == 12041u ? 8 : 11;
        for (std::uint32_t x = 1; x < (0xFFFFFFFFu >> bits); x = x * 3 + 1) {
            const int sum = static_cast<int>(e_log(x)) + static_cast<int>(shift);
            const int product = static_cast<int>(e_log(x << bits));
            ASSERT_LE(std::abs(product - sum), 1) << x << " shifted by " << bits;
        }
    }
    // The saturation level adds the levels of 256*N and 2^24/N.
    for (std::uint32_t n = 1; n <= 65536; n *= 2)
        EXPECT_NEAR(static_cast<int>(e_log(256 * n)) + static_cast<int>(e_log((16777216u + n / 2) / n)), 48165, 1) << n;
}

}  // namespace
