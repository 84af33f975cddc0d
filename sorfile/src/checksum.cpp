// CRC-16 with polynomial 0x1021, unreflected, as the files' Cksum block carries it.
#include "sorfile/io.h"

namespace sor {

std::uint16_t crc16(std::span<const std::uint8_t> bytes, CrcVariant variant) noexcept {
    std::uint32_t crc = variant == CrcVariant::CcittFalse ? 0xFFFFu : 0u;
    for (const std::uint8_t byte : bytes) {
        crc ^= static_cast<std::uint32_t>(byte) << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) ? ((crc << 1) ^ 0x1021u) & 0xFFFFu : (crc << 1) & 0xFFFFu;
    }
    return static_cast<std::uint16_t>(crc);
}

}  // namespace sor
