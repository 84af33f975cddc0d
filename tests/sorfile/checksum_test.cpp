// The files' checksum: CRC-16/CCITT-FALSE, and the XMODEM variant one maker writes.
#include <gtest/gtest.h>

#include "made_file.h"
#include "sorfile/sor.h"

namespace {

TEST(Checksum, StandardCheckValues) {
    const std::string check = "123456789";
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(check.data()), check.size());
    EXPECT_EQ(sor::crc16(bytes, sor::CrcVariant::CcittFalse), 0x29B1);
    EXPECT_EQ(sor::crc16(bytes, sor::CrcVariant::Xmodem), 0x31C3);
    EXPECT_EQ(sor::crc16({}, sor::CrcVariant::CcittFalse), 0xFFFF);
}

TEST(Checksum, AMismatchIsReportedNotRefused) {
    auto written = sor::writeSor(sortest::madeFile(10, 10000, [](std::size_t) { return std::uint16_t{1000}; })).bytes;
    written.back() ^= 0x01;
    const auto read = sor::readSor(written);
    ASSERT_TRUE(read.ok) << read.error.message();
    EXPECT_FALSE(read.file.checksum->matches());
    EXPECT_EQ(read.file.checksum->variant, sor::CrcVariant::CcittFalse);
    const auto quirks = sor::normalise(read.file).quirks;
    EXPECT_NE(std::find(quirks.begin(), quirks.end(), sor::Quirk::ChecksumMismatch), quirks.end());
}

// A file written back unchanged keeps even a checksum that never matched,
// byte for byte; a file whose content changed gets the CRC of what it holds.
TEST(Checksum, AMismatchedValueSurvivesOnlyUnchangedContent) {
    auto bytes = sor::writeSor(sortest::madeFile(10, 10000, [](std::size_t) { return std::uint16_t{1000}; })).bytes;
    bytes.back() ^= 0x01;
    auto read = sor::readSor(bytes);
    ASSERT_TRUE(read.ok);
    EXPECT_TRUE(sor::writeSor(read.file).bytes == bytes);

    read.file.gen->comment = "changed";
    const auto changed = sor::readSor(sor::writeSor(read.file).bytes);
    ASSERT_TRUE(changed.ok);
    EXPECT_TRUE(changed.file.checksum->matches());
}

}  // namespace
