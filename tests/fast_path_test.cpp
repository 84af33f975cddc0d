// The vectorised sums and the decode table against the per-sample reference.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "frame/decimal.h"
#include "loss/linefit.h"
#include "reference_sums.h"
#include "returnloss/integration.h"
#include "returnloss/leveldecode.h"
#include "returnloss/wordsum.h"
#include "trace_fixture.h"

namespace {

using meastest::referenceLevelSums;
using meastest::referenceWordsSum;

// A fixed sequence of 32-bit values (xorshift), so that failures repeat.
class Sequence {
public:
    explicit Sequence(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    std::uint32_t below(std::uint32_t bound) { return next() % bound; }

private:
    std::uint32_t state_;
};

void expectLevelSums(const std::uint16_t* samples, std::uint64_t count, const char* what) {
    const meastest::ReferenceLevelSums expected = referenceLevelSums(count, samples);
    const meas::LevelSums sums = meas::levelSums(count, samples);
    EXPECT_EQ(sums.s1, expected.s1) << what << ", " << count << " samples";
    EXPECT_EQ(sums.s2Low, static_cast<std::uint64_t>(expected.s2)) << what << ", " << count << " samples";
    EXPECT_EQ(sums.s2High, static_cast<std::uint64_t>(expected.s2 >> 64)) << what << ", " << count << " samples";
}

TEST(LevelSumsFastPath, EveryShortCountAtEveryAlignment) {
    // The tail below one 16-sample step, whole steps, and starts that are not
    // 16-byte aligned.
    std::vector<std::uint16_t> samples(800);
    Sequence sequence(1);
    for (auto& s : samples) s = static_cast<std::uint16_t>(sequence.next());
    for (std::size_t start = 0; start < 8; ++start)
        for (std::uint64_t count = 0; count <= 700; ++count) expectLevelSums(samples.data() + start, count, "random");
}

TEST(LevelSumsFastPath, GroupAndBlockBoundaries) {
    // Groups of 4096 samples flush the 32-bit lanes; blocks hold 65535.
    std::vector<std::uint16_t> random(140000), index(140000), top(140000, 65535);
    Sequence sequence(2);
    for (auto& s : random) s = static_cast<std::uint16_t>(sequence.next());
    for (std::size_t i = 0; i < index.size(); ++i) index[i] = static_cast<std::uint16_t>(i);
    for (std::uint64_t count : {4095ull, 4096ull, 4097ull, 4111ull, 4112ull, 8191ull, 8192ull, 61440ull, 65519ull,
                                65534ull, 65535ull, 65536ull, 65551ull, 69631ull, 131070ull, 131071ull, 139999ull}) {
        expectLevelSums(random.data(), count, "random");
        // Each sample names its own place: a lane weighted by the wrong offset shows.
        expectLevelSums(index.data(), count, "sample = index");
        // The largest samples take every lane to its largest prefix.
        expectLevelSums(top.data(), count, "all 65535");
    }
}

TEST(IndexMoments, EqualTheRoundedDoubleFormulaForEveryCount) {
    // Integers up to 65535 samples, the double formula beyond: the same
    // bits either way, across the switch too.
    for (std::uint64_t count = 1; count <= 70000; ++count) {
        const double n = static_cast<double>(count);
        const double m = n - 1.0;
        const double h = m * 0.5;
        const double a = (((n + n) - 1.0) * m) * n * 0x1.5555555555555p-3;
        const double b = a - (h * h) * n;
        const meas::IndexMoments moments = meas::indexMoments(count);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(moments.a), std::bit_cast<std::uint64_t>(a)) << count;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(moments.b), std::bit_cast<std::uint64_t>(b)) << count;
    }
}

TEST(DecodeTable, EqualsTheFormulaOverItsWholeDomain) {
    // Every exponent k + g that a word can have, from the lowest offset g
    // (gain 0, levelOffset 32767, scale level 48165) with k = 0, up to the
    // table's last entry.
    for (std::int32_t e = -80932; e <= meas::kTableExponentHigh; ++e) {
        const double formula = meastest::referenceDecodedLevel(e);
        ASSERT_EQ(meas::decodedLevel(e), formula) << "exponent " << e;
        ASSERT_EQ(meas::tabledLevel(e), formula) << "exponent " << e;
    }
    EXPECT_LT(meas::decodedLevel(meas::kTableExponentHigh), 4294967296.0);
    EXPECT_GE(meas::decodedLevel(meas::kTableExponentHigh + 1), 4294967296.0) << "the table ends where 2^32 begins";
}

TEST(DecodeTable, WindowsOfARow) {
    for (std::int32_t g : {meas::kTableExponentLow, std::int32_t{-36123}, meas::kTableExponentHigh - 65535}) {
        const std::uint32_t* window = meas::decodeWindow(g);
        ASSERT_NE(window, nullptr) << g;
        for (std::int32_t k = 0; k <= 65535; ++k) ASSERT_EQ(window[k], meas::tabledLevel(k + g)) << g << " " << k;
    }
    EXPECT_EQ(meas::decodeWindow(meas::kTableExponentLow - 1), nullptr) << "exponents below the table";
    EXPECT_EQ(meas::decodeWindow(meas::kTableExponentHigh - 65534), nullptr) << "k = 65535 past the table";
}

// Kinds of word sequences that steer the sum into each of its paths.
enum class Words { Raw, NearBaseline, NearLevelCoded, LevelCoded, Runs, Scattered, LargestWord, Random };

std::vector<std::uint32_t> wordsOf(Words kind, std::size_t count, std::uint32_t baseline, Sequence& sequence) {
    std::vector<std::uint32_t> words(count);
    const auto levelCoded = [&] { return 0xFF000000u | sequence.next(); };
    bool inRun = false;
    std::size_t runLeft = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t& w = words[i];
        switch (kind) {
            case Words::Raw: w = sequence.below(0xFF000000u); break;
            case Words::NearBaseline: w = baseline + sequence.below(5) - 2; break;
            case Words::NearLevelCoded: w = 0xFEFFFFFDu + sequence.below(6); break;
            case Words::LevelCoded: w = levelCoded(); break;
            case Words::Runs:
                // Runs of either kind, 1 to 3000 words, across block ends.
                if (runLeft == 0) {
                    inRun = !inRun;
                    runLeft = 1 + sequence.below(3000);
                }
                --runLeft;
                w = inRun ? levelCoded() : sequence.below(0xFF000000u);
                break;
            case Words::Scattered: w = sequence.below(400) == 0 ? levelCoded() : sequence.below(0xFF000000u); break;
            case Words::LargestWord: w = sequence.below(300) == 0 ? 0xFFFFFFFFu : sequence.below(0xFF000000u); break;
            case Words::Random: w = sequence.next(); break;
        }
    }
    return words;
}

const char* nameOf(Words kind) {
    switch (kind) {
        case Words::Raw: return "raw";
        case Words::NearBaseline: return "near the baseline";
        case Words::NearLevelCoded: return "around 0xFF000000";
        case Words::LevelCoded: return "level-coded";
        case Words::Runs: return "runs";
        case Words::Scattered: return "scattered level-coded";
        case Words::LargestWord: return "scattered 0xFFFFFFFF";
        case Words::Random: return "random";
    }
    return "";
}

void expectWordsSum(const std::vector<std::uint32_t>& words, std::size_t start, std::uint64_t count,
                    const meas::WordDecoding& decoding, const std::string& what) {
    const double expected = referenceWordsSum(words.data() + start, count, decoding.baseline, decoding.exponentOffset);
    const double sum = meas::decodedWordsSum(words.data() + start, count, decoding);
    ASSERT_EQ(sum, expected) << what << ", baseline " << decoding.baseline << ", g " << decoding.exponentOffset << ", "
                             << count << " words from " << start;
}

TEST(WordsSumFastPath, EqualsTheOrderedSumForEveryKindOfRow) {
    // Baselines at 0, typical, mid-range, the last raw word and in the
    // level-coded range; offsets g typical, at both ends of the window range
    // and just outside them (no window, or words whose values pass 2^32).
    const std::uint32_t baselines[] = {0, 1000, 0x7F000000u, 0xFEFFFFFFu, 0xFF000000u, 0xFFFFFFFFu};
    const std::int32_t offsets[] = {-36123,
                                    meas::kTableExponentLow,
                                    meas::kTableExponentLow - 1,
                                    meas::kTableExponentHigh - 65535,
                                    meas::kTableExponentHigh - 65534,
                                    0,
                                    30000};
    const Words kinds[] = {Words::Raw,  Words::NearBaseline, Words::NearLevelCoded, Words::LevelCoded,
                           Words::Runs, Words::Scattered,    Words::LargestWord,    Words::Random};
    Sequence sequence(3);
    for (const Words kind : kinds)
        for (const std::uint32_t baseline : baselines) {
            const std::vector<std::uint32_t> words = wordsOf(kind, 16400, baseline, sequence);
            for (const std::int32_t g : offsets) {
                const meas::WordDecoding decoding{baseline, g};
                // Around the vector steps and the chunks of 256 words; the
                // blocks of 16384 (where the raw lanes are reduced) once.
                for (std::uint64_t count : {0ull, 1ull, 7ull, 8ull, 9ull, 255ull, 256ull, 257ull, 1025ull, 12001ull})
                    expectWordsSum(words, 3, count, decoding, nameOf(kind));
                if (g == offsets[0])
                    for (std::uint64_t count : {16383ull, 16384ull, 16385ull})
                        expectWordsSum(words, 3, count, decoding, nameOf(kind));
            }
        }
}

TEST(WordsSumFastPath, PiecesGiveTheSumOfTheWhole) {
    // The integration feeds a row's words in pieces: the chunks' kernels,
    // the run of level-coded words and the exact integer sum carry on from
    // piece to piece.
    Sequence sequence(5);
    for (const Words kind : {Words::Runs, Words::Scattered, Words::LargestWord, Words::NearBaseline}) {
        const std::vector<std::uint32_t> words = wordsOf(kind, 20000, 1000, sequence);
        const meas::WordDecoding decoding{1000, meas::kTableExponentHigh - 65535};
        const double whole = referenceWordsSum(words.data(), words.size(), decoding.baseline, decoding.exponentOffset);
        for (const std::size_t piece : {1u, 255u, 256u, 257u, 2048u, 5000u}) {
            meas::OrderedWordsSum sum(decoding);
            for (std::size_t at = 0; at < words.size(); at += piece)
                sum.add(words.data() + at, std::min(piece, words.size() - at));
            ASSERT_EQ(sum.value(), whole) << nameOf(kind) << ", pieces of " << piece;
        }
    }
}

TEST(WordsSumFastPath, AValuePast32BitsHandsOverToTheOrderedSum) {
    // g = 0: level 48165 and up decode to 2^32 and more. One such word at
    // each place of a level-coded stretch, in a block of its own kind and in
    // a mixed one.
    const meas::WordDecoding decoding{100, 0};
    for (std::size_t at : {0u, 5u, 511u, 512u, 1023u, 1024u, 2500u, 4999u}) {
        std::vector<std::uint32_t> codedRun(5000, 0xFF000000u + 30000);
        codedRun[at] = 0xFF000000u + 60000;
        expectWordsSum(codedRun, 0, codedRun.size(), decoding, "level-coded run");
        std::vector<std::uint32_t> mixed(5000, 123456789u);
        for (std::size_t i = 0; i < mixed.size(); i += 3) mixed[i] = 0xFF000000u + 20000;
        mixed[at] = 0xFFFFFFFFu;
        expectWordsSum(mixed, 0, mixed.size(), decoding, "mixed");
    }
}

TEST(WordsSumFastPath, LongRangesPassTwoToTheFiftyThird) {
    // 2^21 of the largest raw words sum to just below 2^53; 2^16 more take
    // the sum past it, where the double sum rounds, and the fast path must
    // round with it.
    const std::uint64_t count = (std::uint64_t{1} << 21) + 65536;
    std::vector<std::uint32_t> words(count, 0xFEFFFFFFu);
    for (std::size_t i = 0; i < words.size(); i += 7) words[i] = 0xFEFFFFFFu - static_cast<std::uint32_t>(i % 1000);
    expectWordsSum(words, 0, count, {0, -36123}, "largest raw words");
    // In pieces that do not meet the 2^21st word.
    meas::OrderedWordsSum pieces({0, -36123});
    for (std::size_t at = 0; at < count; at += 3000)
        pieces.add(words.data() + at, std::min<std::size_t>(3000, count - at));
    EXPECT_EQ(pieces.value(), referenceWordsSum(words.data(), count, 0, -36123)) << "largest raw words in pieces";
    for (std::size_t i = 0; i < words.size(); i += 2) words[i] = 0xFF000000u + 65535;  // 10^(29412/5000)
    expectWordsSum(words, 0, count, {0, -36123}, "raw and level-coded");
}

TEST(WordsSumFastPath, ThroughTheSegmentSum) {
    // Counts 1, gain 0: scale 2^24, g = -36123; k = 40000 decodes to 5.
    meastest::Trace trace(20000);
    trace.record.segments[0].baseline = 1000;
    for (std::size_t i = 0; i < trace.linear.size(); ++i)
        trace.linear[i] = i < 7000 || i % 5000 < 10 ? 0xFF000000u + 40000 : 1003u;
    const double expected = 5.0 * (7000 + 2 * 10) + 3.0 * (20000 - 7020);
    EXPECT_EQ(meas::segmentLinearSum(*trace.get(), 0, 19999, 0), expected);
    EXPECT_EQ(meas::segmentLinearSum(*trace.get(), 6999, 7000, 0), 5.0 + 3.0);
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The truncated scaled logarithm against the expression it stands for.
void expectTruncatedLog(double x, double factor, double offset) {
    const double expected = std::trunc(factor * meas::decimalLog(x) - offset);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(meas::truncatedScaledLog(x, factor, offset)),
              std::bit_cast<std::uint64_t>(expected))
        << std::hexfloat << "x " << x << ", factor " << factor << ", offset " << offset;
}

TEST(TruncatedScaledLog, EqualsTheTruncatedExpression) {
    // The scale levels 5000*log10(scale) of every small scale and of random
    // 32-bit ones.
    for (std::uint32_t scale = 1; scale <= 70000; ++scale) expectTruncatedLog(scale, 5000.0, 0.0);
    Sequence sequence(4);
    for (int i = 0; i < 20000; ++i) expectTruncatedLog(sequence.next() | 1u, 5000.0, 0.0);
    // The spacing, pulse and integral terms, the integral less 2 * G, from
    // 10^-2 to 10^23.
    for (int i = 0; i < 20000; ++i) {
        const double x = std::ldexp(1.0 + sequence.next() / 4294967296.0, static_cast<int>(sequence.below(84)) - 7);
        for (const double offset : {0.0, 20000.0, 30000.0}) expectTruncatedLog(x, 10000.0, offset);
    }
}

TEST(TruncatedScaledLog, ValuesAtAndBesideIntegersTakeTheExpression) {
    // 10^(n/10000) and its neighbours a few units in the last place away put
    // 10000*log10 on or within rounding of an integer, where the estimate
    // must not decide; so do exact powers of ten and of 2^(n/5000)-like scales.
    for (std::int32_t n = -20000; n <= 230000; n += 29) {
        double x = meas::decimalPower(n / 10000.0);
        for (int step = 0; step < 3; ++step) x = std::nextafter(x, 0.0);
        for (int step = 0; step < 7; ++step, x = std::nextafter(x, kInfinity)) {
            expectTruncatedLog(x, 10000.0, 0.0);
            expectTruncatedLog(x, 10000.0, 30000.0);
        }
    }
    for (std::int32_t n = 1; n <= 48165; n += 7) {
        const double power = std::floor(meas::decimalPower(n / 5000.0));
        for (double scale = power - 2; scale <= power + 2; ++scale) expectTruncatedLog(scale, 5000.0, 0.0);
    }
}

TEST(TruncatedScaledLog, ArgumentsOutsideTheEstimateTakeTheExpression) {
    for (const double x : {0.0, -1.0, kInfinity, std::numeric_limits<double>::quiet_NaN(), 0x1p-1074, 1e300})
        for (const double factor : {10000.0, 5000.0, 20000.0}) {
            expectTruncatedLog(x, factor, 0.0);
            expectTruncatedLog(x, factor, 0x1p21);
        }
}

}  // namespace
