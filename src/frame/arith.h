// Well-defined integer wrap-around and checked real-to-integer conversion.
#pragma once

#include <cmath>
#include <cstdint>

namespace meas {

// The value modulo 2^32 as a signed 32-bit integer: the library's "signed
// 32-bit arithmetic". Callers compute in 64 bits, where nothing overflows.
constexpr std::int32_t wrapToInt32(std::int64_t value) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// True when truncating `value` toward zero gives a signed 32-bit integer.
// NaN fails both comparisons.
inline bool truncatesToInt32(double value) noexcept { return value > -2147483649.0 && value < 2147483648.0; }

// Truncation toward zero; the caller has checked truncatesToInt32.
inline std::int32_t truncateToInt32(double value) noexcept { return static_cast<std::int32_t>(value); }

// Exact below 2^53 and correctly rounded above on every target. Below 2^53
// every conversion is exact, the x87 one of 32-bit x86 too, and a signed one
// is a single instruction on x86-64. Above, the high half times 2^32 is
// exact, so the one addition is the only rounding (a direct conversion on
// 32-bit x86 goes through the x87 unit, whose rounding depends on the
// caller's precision control).
inline double toDouble(std::uint64_t value) noexcept {
    if (value < (std::uint64_t{1} << 53)) return static_cast<double>(static_cast<std::int64_t>(value));
    const auto high = static_cast<std::uint32_t>(value >> 32);
    const auto low = static_cast<std::uint32_t>(value);
    return static_cast<double>(high) * 4294967296.0 + static_cast<double>(low);
}

inline double toDouble(std::int64_t value) noexcept {
    return value < 0 ? -toDouble(static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(value))
                     : toDouble(static_cast<std::uint64_t>(value));
}

}  // namespace meas
