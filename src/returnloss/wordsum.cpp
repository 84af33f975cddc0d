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

// Each chunk is summed by the kernel its words call for: all raw and at or
// above the baseline, all level-coded, or any. A chunk that turns out to
// need another kernel is read again from the first-level cache; 256 words
// keep that cheap and the per-chunk tests a small share. The lanes of the
// chunks of raw words are reduced once a block.
constexpr std::size_t kChunkWords = 256;
constexpr std::uint64_t kBlockWords = 16384;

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
// 16, rounded down) into `high`, and counts the word. A chunk gives a lane
// 32 words, so `high` stays within +-2^20 and the sum of the lower halves,
// low - high * 2^16 modulo 2^32, below 2^21: the lane's sum of orders is
// high * 2^16 plus that.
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

struct RawChunk {
    std::uint64_t sum;  // of the raw words' values
    bool sawLevelCoded;
};

// Any chunk, exactly: two vectors, eight words, a step. Only a chunk in
// which some word did not count (below the baseline or level-coded) is
// searched for level-coded words.
RawChunk rawChunkSum(const std::uint32_t* words, std::size_t count, std::uint32_t baseline) noexcept {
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
    RawChunk chunk{static_cast<std::uint64_t>(orders + static_cast<std::int64_t>(counted) * perWord), false};
    chunk.sawLevelCoded = counted < i && holdsLevelCoded(words, i);
    for (; i < count; ++i) {
        if (words[i] >= kLevelCoded)
            chunk.sawLevelCoded = true;
        else
            chunk.sum += rawValue(words[i], baseline);
    }
    return chunk;
}

struct LevelCodedChunk {
    std::uint64_t sum;  // of window[k] over every word, level-coded or not
    bool allLevelCoded;
};

// Every word looked up in the row's window of the decode table by its low 16
// bits, which reads inside the table whatever the word; the sum counts only
// if every word was level-coded, which the AND of all words shows (its top
// byte stays 0xFF exactly then).
LevelCodedChunk levelCodedChunkSum(const std::uint32_t* words, std::size_t count,
                                   const std::uint32_t* window) noexcept {
    const auto valueOf = [window](std::uint32_t word) {
        return std::uint64_t{window[static_cast<std::uint16_t>(word)]};
    };
    U32x4 all = ~U32x4{};
    // Four sums, so that the lookups do not wait on one another. Two loads a
    // word (its level and its value) keep the load units busy, not the
    // arithmetic.
    std::uint64_t sum0 = 0;
    std::uint64_t sum1 = 0;
    std::uint64_t sum2 = 0;
    std::uint64_t sum3 = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        all &= loadLanes(words + i) & loadLanes(words + i + 4);
        sum0 += valueOf(words[i]) + valueOf(words[i + 4]);
        sum1 += valueOf(words[i + 1]) + valueOf(words[i + 5]);
        sum2 += valueOf(words[i + 2]) + valueOf(words[i + 6]);
        sum3 += valueOf(words[i + 3]) + valueOf(words[i + 7]);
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

// The level-coded words' values of a chunk that holds both kinds.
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

// The sum of the chunks whose words are all raw and at or above the baseline
// is the words' sum less the baseline for each: in each lane the words
// modulo 2^32 (`low`) and their upper halves (`high`). A lane takes one word
// in eight, so a block gives it 2048 words: `high` and the sum of the lower
// halves, low - high * 2^16 modulo 2^32, stay below 2^27, and the lane's sum
// is high * 2^16 plus that.
struct CleanRawLanes {
    U32x4 low0, low1, high0, high1;

    void add(const CleanRawLanes& chunk) noexcept {
        low0 += chunk.low0;
        low1 += chunk.low1;
        high0 += chunk.high0;
        high1 += chunk.high1;
    }

    std::uint64_t sum() const noexcept {
        std::uint64_t total = 0;
        for (int lane = 0; lane < 4; ++lane)
            total += laneSum(low0[lane], high0[lane]) + laneSum(low1[lane], high1[lane]);
        return total;
    }

    static std::uint64_t laneSum(std::uint32_t low, std::uint32_t high) noexcept {
        return std::uint64_t{high} * 65536 + (low - (high << 16));
    }
};

// A chunk's lanes, and the least upper half of its words' orders (see
// rawOrderOf) in the odd or even signed 16-bit lanes, by the target's byte
// order. Where every upper half lies above that of the baseline's last
// order at zero, every word is raw and at or above the baseline. The test
// is coarser than the word, which sends a raw word just above the baseline
// to the exact kernel, but costs two operations a vector where the exact
// one costs four.
struct CleanRawChunk {
    CleanRawLanes lanes;
    I16x8 least;
};

CleanRawChunk cleanRawChunk(const std::uint32_t* words) noexcept {
    CleanRawLanes lanes{};
    I16x8 least0 = I16x8{} + std::int16_t{INT16_MAX};
    I16x8 least1 = least0;
    for (std::size_t i = 0; i < kChunkWords; i += 8) {
        const U32x4 a = loadLanes(words + i);
        const U32x4 b = loadLanes(words + i + 4);
        lanes.low0 += a;
        lanes.high0 += a >> 16;
        lanes.low1 += b;
        lanes.high1 += b >> 16;
        const auto orderA = bitCast<I16x8>(a - kRawOrder);
        const auto orderB = bitCast<I16x8>(b - kRawOrder);
        least0 = orderA < least0 ? orderA : least0;
        least1 = orderB < least1 ? orderB : least1;
    }
    return {lanes, least0 < least1 ? least0 : least1};
}

// Whether the upper half of every 32-bit lane of `least` lies above `bound`:
// read back as 32-bit lanes, the comparison's results put the upper half's
// into the upper 16 bits whatever the byte order.
bool upperHalvesAbove(I16x8 least, std::int16_t bound) noexcept {
    const auto above = bitCast<U32x4>(least > bound);
    return ((above[0] & above[1] & above[2] & above[3]) >> 16) == 0xFFFFu;
}

struct ExactPrefix {
    std::uint64_t sum;
    std::uint64_t words;  // how many words from the start it covers
};

// The integer sum of the longest run of whole chunks from the start, up to
// `count` words, up to the first chunk holding a level-coded word whose
// value reaches 2^32. Level-coded words come in runs: a chunk that starts
// with one is first tried with the level-coded kernel.
ExactPrefix exactPrefix(const std::uint32_t* words, std::uint64_t count, const WordDecoding& decoding) noexcept {
    const std::uint32_t* window = decodeWindow(decoding.exponentOffset);
    const auto cleanBound = static_cast<std::int16_t>(lastOrderAtZero(decoding.baseline) >> 16);
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    while (done < count) {
        const std::uint64_t blockEnd = std::min(count, done + kBlockWords);
        CleanRawLanes lanes{};
        std::uint64_t cleanWords = 0;
        const auto cleanSum = [&] { return lanes.sum() - cleanWords * decoding.baseline; };
        while (done < blockEnd) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkWords, blockEnd - done));
            const std::uint32_t* chunk = words + done;
            if (chunk[0] >= kLevelCoded && window != nullptr) {
                const LevelCodedChunk levelCoded = levelCodedChunkSum(chunk, n, window);
                if (levelCoded.allLevelCoded) {
                    total += levelCoded.sum;
                    done += n;
                    continue;
                }
            }
            if (n == kChunkWords) {
                const CleanRawChunk clean = cleanRawChunk(chunk);
                if (upperHalvesAbove(clean.least, cleanBound)) {
                    lanes.add(clean.lanes);
                    cleanWords += n;
                    done += n;
                    continue;
                }
            }
            const RawChunk raw = rawChunkSum(chunk, n, decoding.baseline);
            std::uint64_t chunkSum = raw.sum;
            if (raw.sawLevelCoded) {
                const Exact levelCoded = levelCodedWordsSum(chunk, n, decoding.exponentOffset);
                if (!levelCoded.exact) return {total + cleanSum(), done};
                chunkSum += levelCoded.sum;
            }
            total += chunkSum;
            done += n;
        }
        total += cleanSum();
    }
    return {total, count};
}

double decodedWord(std::uint32_t word, const WordDecoding& decoding) noexcept {
    if (word >= kLevelCoded) return decodedLevel(static_cast<std::int32_t>(word & 0xFFFFu) + decoding.exponentOffset);
    return static_cast<double>(rawValue(word, decoding.baseline));
}

}  // namespace

void OrderedWordsSum::add(const std::uint32_t* words, std::uint64_t count) noexcept {
    std::uint64_t i = 0;
    if (exact_) {
        const std::uint64_t allowed = std::min(count, kExactWords - exactWords_);
        const ExactPrefix prefix = exactPrefix(words, allowed, decoding_);
        exactSum_ += prefix.sum;
        exactWords_ += prefix.words;
        if (prefix.words == count) return;
        // Below 2^53, so the conversion is exact and the loop carries on
        // from the very double it would have reached itself.
        exact_ = false;
        sum_ = toDouble(exactSum_);
        i = prefix.words;
    }
    for (; i < count; ++i) sum_ += decodedWord(words[i], decoding_);
}

double OrderedWordsSum::value() const noexcept { return exact_ ? toDouble(exactSum_) : sum_; }

double decodedWordsSum(const std::uint32_t* words, std::uint64_t count, const WordDecoding& decoding) noexcept {
    OrderedWordsSum sum(decoding);
    sum.add(words, count);
    return sum.value();
}

}  // namespace meas
