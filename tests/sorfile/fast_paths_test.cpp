// The file layer's fast paths against the straightforward way: the CRC, the linear words, the trace taken for
// measuring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "made_file.h"
#include "sorfile/sor.h"

namespace {

// The CRC one bit at a time, as the format defines it.
std::uint16_t bitwiseCrc(std::span<const std::uint8_t> bytes, sor::CrcVariant variant) {
    std::uint32_t crc = variant == sor::CrcVariant::CcittFalse ? 0xFFFFu : 0u;
    for (const std::uint8_t byte : bytes) {
        crc ^= static_cast<std::uint32_t>(byte) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000u) ? ((crc << 1) ^ 0x1021u) & 0xFFFFu : (crc << 1) & 0xFFFFu;
    }
    return static_cast<std::uint16_t>(crc);
}

// Every length across several 16-byte steps and the tail after them, at
// every offset within a step, in both variants.
TEST(FastPaths, CrcEqualsTheBitwiseCrc) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(4096 + 64);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    for (const auto variant : {sor::CrcVariant::CcittFalse, sor::CrcVariant::Xmodem}) {
        for (std::size_t offset = 0; offset < 16; ++offset)
            for (std::size_t length = 0; length <= 80; ++length) {
                const auto piece = std::span(bytes).subspan(offset, length);
                ASSERT_EQ(sor::crc16(piece, variant), bitwiseCrc(piece, variant)) << offset << "+" << length;
            }
        EXPECT_EQ(sor::crc16(bytes, variant), bitwiseCrc(bytes, variant));
    }
}

// The raw word of level L under the row's level offset, computed anew.
std::uint32_t formulaWord(std::uint16_t level, std::int16_t levelOffset) {
    const double exponent = static_cast<double>(level + 10000 - levelOffset) * 0.0002;
    return static_cast<std::uint32_t>(std::llround(std::pow(10.0, exponent)));
}

// A trace holding every level 0..65535 gives every exponent that the kept
// words cover (-17391..48144); one whose top lies below 5376 has its level
// offset clamped to -32768. Each value is held by two samples, so the
// resampling onto whole centimetres skips none.
TEST(FastPaths, LinearWordsEqualTheFormulaAtEveryLevel) {
    struct Case {
        const char* name;
        std::size_t count;
        std::uint16_t (*value)(std::size_t);
        std::int16_t levelOffset;
        std::size_t levels;
    };
    const Case cases[] = {
        {"every level", 131072, [](std::size_t i) { return static_cast<std::uint16_t>(i / 2); }, 27391, 65536},
        {"top below 5376", 10000, [](std::size_t i) { return static_cast<std::uint16_t>(i / 2); }, -32768, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = sor::mapTrace(sortest::madeFile(c.count, 49000, c.value));
        ASSERT_TRUE(result.ok) << result.error;
        const sor::MappedTrace& trace = result.trace;
        ASSERT_EQ(trace.record.segments[0].levelOffset, c.levelOffset);
        std::vector<bool> seen(65536, false);
        for (const std::uint16_t level : trace.levels) seen[level] = true;
        EXPECT_EQ(static_cast<std::size_t>(std::count(seen.begin(), seen.end(), true)), c.levels);
        for (std::size_t i = 0; i < trace.levels.size(); ++i)
            ASSERT_EQ(trace.linear[i], formulaWord(trace.levels[i], c.levelOffset)) << "sample " << i;
    }
}

// The file's level of a point, computed anew: the largest value of the
// trace less the point's value, clamped.
std::vector<std::uint16_t> formulaLevels(const std::vector<std::uint16_t>& points, std::int32_t scaleFactor) {
    const auto value = [&](std::uint16_t point) { return (std::int64_t{point} * scaleFactor + 500) / 1000; };
    std::int64_t base = value(points.front());
    for (const std::uint16_t point : points) base = std::max(base, value(point));
    std::vector<std::uint16_t> levels;
    for (const std::uint16_t point : points)
        levels.push_back(static_cast<std::uint16_t>(std::clamp<std::int64_t>(base - value(point), 0, 65535)));
    return levels;
}

void expectSameRecord(const TraceRecord& taken, const TraceRecord& mapped) {
    EXPECT_EQ(taken.distStart, mapped.distStart);
    EXPECT_EQ(taken.distEnd, mapped.distEnd);
    EXPECT_EQ(taken.sampleSpacing, mapped.sampleSpacing);
    EXPECT_EQ(taken.pulseWidth, mapped.pulseWidth);
    EXPECT_EQ(taken.startLevel, mapped.startLevel);
    EXPECT_EQ(taken.bscLevel, mapped.bscLevel);
    EXPECT_EQ(taken.dataFlag, mapped.dataFlag);
    EXPECT_EQ(taken.calcMode, mapped.calcMode);
    EXPECT_EQ(taken.segCount, mapped.segCount);
    EXPECT_EQ(taken.linShift, mapped.linShift);
    EXPECT_EQ(taken.traceKind, mapped.traceKind);
    EXPECT_EQ(taken.gainMode, mapped.gainMode);
    const SegmentEntry& a = taken.segments[0];
    const SegmentEntry& b = mapped.segments[0];
    EXPECT_EQ(std::tie(a.levelOffset, a.firstIndex, a.lastIndex, a.countA, a.countB, a.countC, a.baseline, a.countD,
                       a.scaleShift),
              std::tie(b.levelOffset, b.firstIndex, b.lastIndex, b.countA, b.countB, b.countC, b.baseline, b.countD,
                       b.scaleShift));
}

// takeTrace turns the points into the levels in place and keeps no file
// levels; everything else is mapTrace's, resampled or not, at the usual
// scale factor (levels without the clamp) and at others (3000 clamps the
// weakest samples to 0), with a saturated reflection marked. The file's
// levels are those of the formula at every factor.
TEST(FastPaths, TakenTraceIsTheMappedTrace) {
    struct Case {
        const char* name;
        std::size_t count;
        std::int16_t scaleFactor;
        bool resampled;
    };
    const Case cases[] = {
        {"resampled", 5000, 1000, true},
        {"resampled, factor 3000", 5000, 3000, true},
        {"one to one", 50, 1000, false},
        {"one to one, factor 700", 50, 700, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reflectionAt = static_cast<std::uint32_t>(c.count / 2 * 49 / 10);
        auto file = sortest::madeFile(
            c.count, 49000,
            [&](std::size_t i) {
                return static_cast<std::uint16_t>(i >= c.count / 2 && i < c.count / 2 + 4 ? 2000 : 20000 + 2 * i);
            },
            {sortest::madeEvent(1, reflectionAt, "2F9999", -30000)});
        file.data->traces[0].scaleFactor = c.scaleFactor;
        file.gen->userOffset = 0;  // event times from the first sample
        file.fxd->frontPanelOffset = 0;
        file.fxd->acquisitionOffset = 0;
        const sor::SorFile original = file;

        const auto mapped = sor::mapTrace(file);
        const auto taken = sor::takeTrace(file);
        ASSERT_TRUE(mapped.ok) << mapped.error;
        ASSERT_TRUE(taken.ok) << taken.error;
        EXPECT_EQ(taken.trace.resampled, c.resampled);
        expectSameRecord(*taken.trace.get(), *mapped.trace.get());
        EXPECT_EQ(taken.trace.levels, mapped.trace.levels);
        EXPECT_EQ(taken.trace.linear, mapped.trace.linear);
        EXPECT_TRUE(std::any_of(taken.trace.linear.begin(), taken.trace.linear.end(),
                                [](std::uint32_t word) { return word >= 0xFFFE0000u; }));
        EXPECT_EQ(taken.trace.get()->levels, taken.trace.levels.data());
        EXPECT_EQ(taken.trace.get()->linear, taken.trace.linear.data());
        EXPECT_TRUE(taken.trace.fileLevels.empty());
        EXPECT_EQ(mapped.trace.fileLevels, formulaLevels(original.data->traces[0].points, c.scaleFactor));
        EXPECT_EQ(taken.trace.levelBase, mapped.trace.levelBase);
        EXPECT_EQ(taken.trace.noiseFloor, mapped.trace.noiseFloor);
        EXPECT_EQ(taken.trace.launchStretch, mapped.trace.launchStretch);
        EXPECT_EQ(taken.trace.saturatedEvents, mapped.trace.saturatedEvents);
        ASSERT_EQ(taken.trace.events.size(), 1u);
        EXPECT_EQ(taken.trace.events[0].index, mapped.trace.events[0].index);

        // The file gave up the points of that trace alone.
        EXPECT_TRUE(file.data->traces[0].points.empty());
        file.data->traces[0].points = original.data->traces[0].points;
        EXPECT_TRUE(file == original);
    }
}

TEST(FastPaths, ATraceThatDoesNotMapIsNotTaken) {
    auto file = sortest::madeFile(50, 49000, [](std::size_t i) { return static_cast<std::uint16_t>(20000 + i); });
    file.fxd->pulseWidths[0] = 0;
    const sor::SorFile original = file;
    const auto taken = sor::takeTrace(file);
    EXPECT_FALSE(taken.ok);
    EXPECT_EQ(taken.error, sor::mapTrace(original).error);
    EXPECT_TRUE(file == original);
}

}  // namespace
