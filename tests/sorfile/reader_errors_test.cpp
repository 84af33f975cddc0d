// Unreadable bytes: each fault named by its block, its byte offset and what is wrong.
#include <gtest/gtest.h>

#include <functional>

#include "made_file.h"
#include "sorfile/sor.h"

namespace {

std::vector<std::uint8_t> madeBytes() {
    const auto f = sortest::madeFile(100, 10000, [](std::size_t i) { return static_cast<std::uint16_t>(i * 7); },
                                     {sortest::madeEvent(1, 50, "1F9999", -40000)});
    return sor::writeSor(f).bytes;
}

void put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The faults that stop a read: the map, a block that cannot be located,
// and the blocks a measurement needs (FxdParams, DataPts).
TEST(ReaderErrors, EachFaultNamesBlockOffsetAndWhat) {
    const auto good = madeBytes();
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> spoil;
        const char* block;
        std::size_t offset;
        const char* says;
    };
    const std::size_t fxd = sortest::blockAt(good, "FxdParams").begin;
    const std::size_t data = sortest::blockAt(good, "DataPts").begin;
    const Case cases[] = {
        {"no bytes", [](auto) { return std::vector<std::uint8_t>{}; }, "Map", 0, "16-bit field"},
        {"a map cut short",
         [](auto b) {
             b.resize(7);
             return b;
         },
         "Map", 6, "32-bit field"},
        {"a map larger than the file",
         [](auto b) {
             b[9] = 0x7F;
             return b;
         },
         "Map", 6, "size"},
        {"a map counting no block",
         [](auto b) {
             put16(b, 10, 0);
             return b;
         },
         "Map", 12, "block count of 0"},
        {"a block past the end",
         [&](auto b) {
             b.resize(data + 30);
             return b;
         },
         "DataPts", data, "past the file's end"},
        // Past the end, even a block the measurement could do without
        // leaves every block after it unlocated.
        {"a maker's block past the end",
         [&](auto b) {
             b.resize(sortest::blockAt(good, "Maker").begin + 3);
             return b;
         },
         "Maker", sortest::blockAt(good, "Maker").begin, "past the file's end"},
        {"FxdParams under another name",
         [&](auto b) {
             b[fxd] = 'X';
             return b;
         },
         "FxdParams", fxd, "the map says \"FxdParams\""},
        // The pulse-width count follows the name (10 bytes), the date, the
        // units, the wavelength and both offsets (16 bytes).
        {"more pulse widths than FxdParams holds",
         [&](auto b) {
             put16(b, fxd + 26, 60000);
             return b;
         },
         "FxdParams", fxd + 28, "count of 60000"},
        {"a negative trace count",
         [&](auto b) {
             put16(b, data + 12, 0x8000);
             return b;
         },
         "DataPts", data + 14, "negative count"},
    };
    for (const auto& c : cases) {
        const auto read = sor::readSor(c.spoil(good));
        ASSERT_FALSE(read.ok) << c.name;
        EXPECT_EQ(read.error.block, c.block) << c.name << ": " << read.error.message();
        EXPECT_EQ(read.error.offset, c.offset) << c.name << ": " << read.error.message();
        EXPECT_NE(read.error.what.find(c.says), std::string::npos) << c.name << ": " << read.error.message();
    }
}

TEST(ReaderErrors, AFileWithoutFixedParametersIsRefused) {
    auto f = sortest::madeFile(10, 10000, [](std::size_t) { return std::uint16_t{1}; });
    f.map.erase(f.map.begin() + 2);
    f.fxd.reset();
    const auto read = sor::readSor(sor::writeSor(f).bytes);
    ASSERT_FALSE(read.ok);
    EXPECT_EQ(read.error.message(), "Map at byte 0: the file has no FxdParams block");
}

// Every prefix of a file, and every single-byte change of its head, gives
// a file or an error, never a read outside the bytes (the sanitizer
// build checks that).
TEST(ReaderErrors, EveryPrefixAndByteFlipGivesFileOrError) {
    const auto good = madeBytes();
    for (std::size_t length = 0; length < good.size(); ++length) {
        const std::vector<std::uint8_t> prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        const auto read = sor::readSor(prefix);
        EXPECT_TRUE(read.ok || !read.error.block.empty()) << length;
    }
    for (std::size_t i = 0; i < 600 && i < good.size(); ++i) {
        auto flipped = good;
        flipped[i] ^= 0xFF;
        const auto read = sor::readSor(flipped);
        if (read.ok) {
            const auto written = sor::writeSor(read.file);
            EXPECT_TRUE(written.ok) << i << ": " << written.error;
        }
    }
}

}  // namespace
