// Linear values of level-coded samples.
#include "leveldecode.h"

#include <cmath>
#include <iterator>

#include "frame/decimal.h"

namespace meas {
namespace {

// trunc(pow(10, e * 0.0002)) for e = 1 .. kTableExponentHigh; the generator
// (gen/gen_decode_table.cpp) proves every entry independent of the pow used.
constexpr std::uint32_t kGenerated[] = {
#include "decode_table.inc"
};
static_assert(std::size(kGenerated) == kTableExponentHigh);

constexpr std::size_t kOnes = 1 - kTableExponentLow;  // exponents low .. 0

// Exponents low .. high in one run, so that a row's 65536 exponents need no
// clamp at 0: every entry below exponent 1 is 1.
struct DecodeTable {
    std::uint32_t values[kOnes + std::size(kGenerated)];
};

constexpr DecodeTable withOnesBelow() {
    DecodeTable table{};
    for (std::size_t i = 0; i < kOnes; ++i) table.values[i] = 1;
    for (std::size_t i = 0; i < std::size(kGenerated); ++i) table.values[kOnes + i] = kGenerated[i];
    return table;
}

constexpr DecodeTable kTable = withOnesBelow();

constexpr std::int32_t kWindowSpan = 65535;

}  // namespace

std::uint32_t tabledLevel(std::int32_t exponent) noexcept {
    return exponent < kTableExponentLow ? 1u : kTable.values[exponent - kTableExponentLow];
}

double decodedLevel(std::int32_t exponent) noexcept {
    if (exponent <= kTableExponentHigh) return tabledLevel(exponent);
    return std::trunc(decimalPower(exponent * 0.0002));
}

const std::uint32_t* decodeWindow(std::int32_t g) noexcept {
    if (g < kTableExponentLow || g > kTableExponentHigh - kWindowSpan) return nullptr;
    return kTable.values + (g - kTableExponentLow);
}

}  // namespace meas
