// CRC-16 with polynomial 0x1021, unreflected, as the files' Cksum block carries it.
#include "checksum.h"

#include <array>
#include <cstring>

namespace sor {
namespace {

constexpr std::uint16_t kPolynomial = 0x1021;
constexpr std::size_t kSlices = 16;

using Tables = std::array<std::array<std::uint16_t, 256>, kSlices>;

// tables[0][b] is the CRC of the byte b from state 0, one bit at a time;
// tables[s][b] is that CRC carried on over s zero bytes. A CRC is linear
// in its state and its data, so the state after 16 bytes is the XOR of
// each byte's contribution from its distance to the end of the 16: the
// same value as 16 steps of one byte, and these 8 steps of one bit each.
constexpr Tables makeTables() {
    Tables tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) ? (crc << 1) ^ kPolynomial : crc << 1;
        tables[0][byte] = static_cast<std::uint16_t>(crc);
    }
    for (std::size_t s = 1; s < kSlices; ++s)
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const std::uint16_t previous = tables[s - 1][byte];
            tables[s][byte] = static_cast<std::uint16_t>((previous << 8) ^ tables[0][previous >> 8]);
        }
    return tables;
}

constexpr Tables kTables = makeTables();

std::uint16_t oneByte(std::uint16_t crc, std::uint8_t byte) {
    return static_cast<std::uint16_t>((crc << 8) ^ kTables[0][(crc >> 8) ^ byte]);
}

}  // namespace

namespace detail {

std::uint16_t crc16Continue(std::uint16_t crc, std::span<const std::uint8_t> bytes) noexcept {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= kSlices; left -= kSlices, p += kSlices) {
        // The state enters the first two bytes; byte i then lies
        // kSlices - 1 - i bytes before the end of the slice.
        std::uint16_t next = kTables[kSlices - 1][p[0] ^ (crc >> 8)] ^ kTables[kSlices - 2][p[1] ^ (crc & 0xFFu)];
        for (std::size_t i = 2; i < kSlices; ++i) next ^= kTables[kSlices - 1 - i][p[i]];
        crc = next;
    }
    for (; left > 0; --left, ++p) crc = oneByte(crc, *p);
    return crc;
}

}  // namespace detail

std::uint16_t crc16(std::span<const std::uint8_t> bytes, CrcVariant variant) noexcept {
    return detail::crc16Continue(detail::crc16Start(variant), bytes);
}

}  // namespace sor
