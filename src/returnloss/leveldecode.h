// Linear values of level-coded samples, from a table generated ahead.
#pragma once

#include <cstdint>

namespace meas {

// Decode exponents e = k + g that the table holds: every e from
// kTableExponentLow (the ones below 1 all decode to 1) up to
// kTableExponentHigh, the last whose value 10^(e/5000) stays below 2^32.
constexpr std::int32_t kTableExponentLow = -65535;
constexpr std::int32_t kTableExponentHigh = 48164;

// Linear value of a level-coded sample with decode exponent e: 1 up to e = 0,
// else 10^(e/5000) truncated, the power of ten of e * 0.0002 (a double)
// truncated. Read from the table up to kTableExponentHigh; computed beyond,
// as a double, which holds values past 2^32 exactly as truncated.
double decodedLevel(std::int32_t exponent) noexcept;

// The same value for an exponent up to kTableExponentHigh, as an integer.
std::uint32_t tabledLevel(std::int32_t exponent) noexcept;

// The values of the 65536 exponents g .. g + 65535, indexed by k, so that
// window[k] is the value of a level-coded word with level k under offset g;
// null where those exponents leave the table.
const std::uint32_t* decodeWindow(std::int32_t g) noexcept;

}  // namespace meas
