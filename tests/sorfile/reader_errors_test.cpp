// Unreadable bytes: each fault named by its block, its byte offset and what is wrong.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "made_file.h"
#include "sorfile/sor.h"

namespace {

std::vector<std::uint8_t> madeBytes() {
    const auto f = sortest::madeFile(100, 10000, [](std::size_t i) { return static_cast<std::uint16_t>(i * 7); },
                                     {sortest::madeEvent(1, 50, "1F9999", -40000)});
    return sor::writeSor(f).bytes;
}

// Where a block starts in the bytes, by the map.
std::size_t blockStart(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    const auto read = sor::readSor(bytes);
    std::uint32_t mapSize = 0;
    std::memcpy(&mapSize, bytes.data() + 6, 4);
    std::size_t offset = mapSize;
    for (const auto& entry : read.file.map) {
        if (entry.name == name) return offset;
        offset += entry.size;
    }
    ADD_FAILURE() << "no block " << name;
    return 0;
}

void put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

TEST(ReaderErrors, EachFaultNamesBlockOffsetAndWhat) {
    const auto good = madeBytes();
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> spoil;
        const char* block;
        std::function<std::size_t(const std::vector<std::uint8_t>&)> offset;
        const char* says;
    };
    const auto at = [](std::size_t value) { return [value](const std::vector<std::uint8_t>&) { return value; }; };
    const auto startOf = [&good](const char* block, std::size_t plus) {
        return [&good, block, plus](const std::vector<std::uint8_t>&) { return blockStart(good, block) + plus; };
    };
    const Case cases[] = {
        {"no bytes", [](auto) { return std::vector<std::uint8_t>{}; }, "Map", at(0), "16-bit field"},
        {"a map cut short", [](auto b) { b.resize(7); return b; }, "Map", at(6), "32-bit field"},
        {"a map larger than the file",
         [](auto b) { b[9] = 0x7F; return b; }, "Map", at(6), "size"},
        {"a map counting no block", [](auto b) { put16(b, 10, 0); return b; }, "Map", at(12), "block count of 0"},
        {"a block past the end",
         [&good](auto b) { b.resize(blockStart(good, "DataPts") + 30); return b; }, "DataPts", startOf("DataPts", 0),
         "past the file's end"},
        {"a block without its name",
         [&good](auto b) { b[blockStart(good, "SupParams")] = 'X'; return b; }, "SupParams", startOf("SupParams", 0),
         "name"},
        {"more events than bytes",
         [&good](auto b) { put16(b, blockStart(good, "KeyEvents") + 10, 60000); return b; }, "KeyEvents",
         startOf("KeyEvents", 12), "count of 60000"},
        {"a negative trace count",
         [&good](auto b) { put16(b, blockStart(good, "DataPts") + 12, 0x8000); return b; }, "DataPts",
         startOf("DataPts", 14), "negative count"},
        {"text without its end",
         [&good](auto b) {
             // The comment's terminator is the last byte before GenParams' two extra bytes.
             b[blockStart(good, "SupParams") - 3] = 'x';
             return b;
         },
         "GenParams", [&good](const auto&) { return blockStart(good, "SupParams") - 3 - std::strlen("made by the tests"); },
         "terminating 0"},
    };
    for (const auto& c : cases) {
        const auto bytes = c.spoil(good);
        const auto read = sor::readSor(bytes);
        ASSERT_FALSE(read.ok) << c.name;
        EXPECT_EQ(read.error.block, c.block) << c.name << ": " << read.error.message();
        EXPECT_EQ(read.error.offset, c.offset(bytes)) << c.name << ": " << read.error.message();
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
