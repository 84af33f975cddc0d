// Sums of decoded linear words: exact integer sums in vector lanes wherever
// they give the ordered double sum's bits, the ordered double sum elsewhere.
#include "wordsum.h"

#include <algorithm>
#include <cstddef>

#include "frame/arith.h"
#include "leveldecode.h"
#include "platform/bit_cast.h"
#include "platform/lanes.h"

namespace meas {
namespace {

constexpr std::uint32_t kLevelCoded = 0xFF000000u;

// Every value the integer path adds is below 2^32 (a raw word less the
// baseline is at most 0xFEFFFFFF, a tabled level at most 10^(48164/5000)),
// so 2^21 of them keep every partial sum below 2^53. Values are never
// negative, so each partial sum of the double loop is then an integer that a
// double holds exactly, and the integer sum is that loop's result.
constexpr std::uint64_t kExactWords = std::uint64_t{1} << 21;

// Each block is summed by the kernel its words call for: all raw, all
// level-coded, or both. A block that turns out to need another kernel is
// read again from the first-level cache; 512 words keep that cheap and the
// per-block reductions a small share.
constexpr std::size_t kBlockWords = 512;

// Word w, taken modulo 2^32 as w - 0x7F000000 and read as signed, orders the
// level-coded words (0xFF000000 up) below every raw word, and the raw words
// by value: 0xFF000000 .. 0xFFFFFFFF go to -2^31 .. -2^31 + 2^24 - 1, raw
// word r to r - 0x7F000000 exactly. One signed comparison, which SSE2 has for
// signed lanes only, then finds the raw words above the baseline, and one
// the level-coded words.
constexpr std::uint32_t kRawOrder = 0x7F000000u;
constexpr auto kTopLevelCoded = static_cast<std::int32_t>(0xFFFFFFFFu - kRawOrder);

std::int32_t rawOrderOf(std::uint32_t word) noexcept { return static_cast<std::int32_t>(word - kRawOrder); }

// The raw words at or above `baseline` are those ordered above this value.
std::int32_t lastOrderAtZero(std::uint32_t baseline) noexcept {
    // A baseline in the level-coded range is above every raw word.
    return baseline < kLevelCoded ? rawOrderOf(baseline) - 1 : INT32_MAX;
}

std::uint32_t rawValue(std::uint32_t word, std::uint32_t baseline) noexcept {
    return word < baseline ? 0u : word - baseline;
}

// One vector's lanes over the raw words above the baseline. A lane adds the
// order o of each such word, not its value: the value is o + 0x7F000000 -
// baseline, so the values' sum follows from the orders' sum and the count
// of words. It adds o whole into `low` (modulo 2^32), its upper half (o >>
// 16, rounded down) into `high`, and counts the word. A block of 512 words
// gives a lane 64 words, so `high` stays within +-2^21 and the sum of the
// lower halves, low - high * 2^16 modulo 2^32, below 2^22: the lane's sum of
// orders is high * 2^16 plus that.
struct RawLanes {
    U32x4 low;
    I32x4 high;
    U32x4 counted;

    void add(U32x4 word, std::int32_t atZero) noexcept {
        const I32x4 order = bitCast<I32x4>(word - kRawOrder);
        const I32x4 counts = order > atZero;  // -1 in the lanes whose word counts
        const I32x4 kept = order & counts;
        low += bitCast<U32x4>(kept);
        high += kept >> 16;
        counted -= bitCast<U32x4>(counts);
    }

    void addTo(std::int64_t& orders, std::uint64_t& count) const noexcept {
        for (int lane = 0; lane < 4; ++lane) {
            const std::int32_t upper = high[lane];
            const std::uint32_t lowerHalves = low[lane] - (static_cast<std::uint32_t>(upper) << 16);
            orders += std::int64_t{upper} * 65536 + lowerHalves;
            count += counted[lane];
        }
    }
};

bool holdsLevelCoded(const std::uint32_t* words, std::size_t count) noexcept {
    I32x4 found = {};
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) found |= bitCast<I32x4>(loadLanes(words + i) - kRawOrder) <= kTopLevelCoded;
    bool any = (found[0] | found[1] | found[2] | found[3]) != 0;
    for (; i < count; ++i) any |= words[i] >= kLevelCoded;
    return any;
}

struct RawBlock {
    std::uint64_t sum;  // of the raw words' values
    bool sawLevelCoded;
};

// Two vectors, eight words, a step. Only a block in which some word did not
// count (below the baseline or level-coded) is searched for level-coded
// words, so a block of raw signal above the baseline is read once.
RawBlock rawBlockSum(const std::uint32_t* words, std::size_t count, std::uint32_t baseline) noexcept {
    const std::int32_t atZero = lastOrderAtZero(baseline);
    RawLanes first{};
    RawLanes second{};
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        first.add(loadLanes(words + i), atZero);
        second.add(loadLanes(words + i + 4), atZero);
    }
    std::int64_t orders = 0;
    std::uint64_t counted = 0;
    first.addTo(orders, counted);
    second.addTo(orders, counted);
    const std::int64_t perWord = std::int64_t{kRawOrder} - baseline;
    RawBlock block{static_cast<std::uint64_t>(orders + static_cast<std::int64_t>(counted) * perWord), false};
    block.sawLevelCoded = counted < i && holdsLevelCoded(words, i);
    for (; i < count; ++i) {
        if (words[i] >= kLevelCoded)
            block.sawLevelCoded = true;
        else
            block.sum += rawValue(words[i], baseline);
    }
    return block;
}

struct LevelCodedBlock {
    std::uint64_t sum;  // of window[k] over every word, level-coded or not
    bool allLevelCoded;
};

// Every word looked up in the row's window of the decode table by its low 16
// bits, which reads inside the table whatever the word; the sum counts only
// if every word was level-coded, which the AND of all words shows (its top
// byte stays 0xFF exactly then).
LevelCodedBlock levelCodedBlockSum(const std::uint32_t* words, std::size_t count,
                                   const std::uint32_t* window) noexcept {
    const auto valueOf = [window](std::uint32_t word) { return window[static_cast<std::uint16_t>(word)]; };
    U32x4 all = ~U32x4{};
    // Four sums, so that the lookups do not wait on one another.
    std::uint64_t sum0 = 0;
    std::uint64_t sum1 = 0;
    std::uint64_t sum2 = 0;
    std::uint64_t sum3 = 0;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        all &= loadLanes(words + i);
        sum0 += valueOf(words[i]);
        sum1 += valueOf(words[i + 1]);
        sum2 += valueOf(words[i + 2]);
        sum3 += valueOf(words[i + 3]);
    }
    std::uint32_t every = all[0] & all[1] & all[2] & all[3];
    std::uint64_t sum = sum0 + sum1 + sum2 + sum3;
    for (; i < count; ++i) {
        every &= words[i];
        sum += valueOf(words[i]);
    }
    return {sum, every >= kLevelCoded};
}

struct Exact {
    std::uint64_t sum;
    bool exact;  // false where a value reaches 2^32
};

// The level-coded words' values of a block that holds both kinds.
Exact levelCodedWordsSum(const std::uint32_t* words, std::size_t count, std::int32_t g) noexcept {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (words[i] < kLevelCoded) continue;
        const std::int32_t exponent = static_cast<std::int32_t>(words[i] & 0xFFFFu) + g;
        if (exponent > kTableExponentHigh) return {0, false};
        sum += tabledLevel(exponent);
    }
    return {sum, true};
}

struct ExactPrefix {
    std::uint64_t sum;
    std::uint64_t words;  // how many words from the start it covers
};

// The integer sum of the longest run of whole blocks from the start that the
// integer path may take: at most kExactWords words, up to the first block
// holding a level-coded word whose value reaches 2^32.
ExactPrefix exactPrefix(const std::uint32_t* words, std::uint64_t count, const WordDecoding& decoding) noexcept {
    const std::uint32_t* window = decodeWindow(decoding.exponentOffset);
    const std::uint64_t limit = std::min(count, kExactWords);
    std::uint64_t total = 0;
    // Level-coded words come in runs: a block that ends in one starts the
    // next with the level-coded kernel.
    bool expectLevelCoded = false;
    for (std::uint64_t done = 0; done < limit;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockWords, limit - done));
        const std::uint32_t* block = words + done;
        if (expectLevelCoded && window != nullptr) {
            const LevelCodedBlock levelCoded = levelCodedBlockSum(block, n, window);
            if (levelCoded.allLevelCoded) {
                total += levelCoded.sum;
                done += n;
                continue;
            }
        }
        const RawBlock raw = rawBlockSum(block, n, decoding.baseline);
        expectLevelCoded = block[n - 1] >= kLevelCoded;
        std::uint64_t blockSum = raw.sum;
        if (raw.sawLevelCoded) {
            const Exact levelCoded = levelCodedWordsSum(block, n, decoding.exponentOffset);
            if (!levelCoded.exact) return {total, done};
            blockSum += levelCoded.sum;
        }
        total += blockSum;
        done += n;
    }
    return {total, limit};
}

double decodedWord(std::uint32_t word, const WordDecoding& decoding) noexcept {
    if (word >= kLevelCoded) return decodedLevel(static_cast<std::int32_t>(word & 0xFFFFu) + decoding.exponentOffset);
    return static_cast<double>(rawValue(word, decoding.baseline));
}

}  // namespace

double decodedWordsSum(const std::uint32_t* words, std::uint64_t count, const WordDecoding& decoding) noexcept {
    const ExactPrefix prefix = exactPrefix(words, count, decoding);
    // Below 2^53, so the conversion is exact and the loop carries on from
    // the very double it would have reached itself.
    double sum = toDouble(prefix.sum);
    for (std::uint64_t i = prefix.words; i < count; ++i) sum += decodedWord(words[i], decoding);
    return sum;
}

}  // namespace meas
