// The files' CRC-16 carried on over bytes given in pieces.
#pragma once

#include <cstdint>
#include <span>

#include "sorfile/io.h"

namespace sor::detail {

// The state a CRC in `variant` starts from.
constexpr std::uint16_t crc16Start(CrcVariant variant) noexcept {
    return variant == CrcVariant::CcittFalse ? 0xFFFFu : 0u;
}

// crc16Continue: the state after `bytes` from state `crc`, so that the CRC
// of a prefix and of the whole come from one pass: crc16(a + b, v) is
// crc16Continue(crc16Continue(crc16Start(v), a), b). The CRC has no final
// XOR, so the state is the CRC.
std::uint16_t crc16Continue(std::uint16_t crc, std::span<const std::uint8_t> bytes) noexcept;

}  // namespace sor::detail
