// Blocks the measurement can do without that do not read: kept as they stand, with a note, and written back unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "made_file.h"
#include "sorfile/sor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

sor::SorFile made() {
    return sortest::madeFile(100, 10000, [](std::size_t i) { return static_cast<std::uint16_t>(20000 + 7 * i); },
                             {sortest::madeEvent(1, 50, "1F9999", -40000)});
}

bool isKnownName(const std::string& name) {
    for (const char* known : {"GenParams", "SupParams", "FxdParams", "KeyEvents", "LnkParams", "DataPts", "Cksum"})
        if (name == known) return true;
    return false;
}

void dropModel(sor::SorFile& f, const std::string& name) {
    if (name == "GenParams") f.gen.reset();
    if (name == "SupParams") f.sup.reset();
    if (name == "FxdParams") f.fxd.reset();
    if (name == "KeyEvents") f.keyEvents.reset();
    if (name == "LnkParams") f.lnk.reset();
    if (name == "DataPts") f.data.reset();
    if (name == "Cksum") f.checksum.reset();
    std::erase_if(f.blockExtra, [&](const auto& extra) { return extra.first == name; });
}

// The file with block `name` held as the bytes `spoil` makes of it, so
// that the writer writes them as they are, its map and checksum in step.
sor::SorFile withBlockBytes(sor::SorFile f, const std::string& name, const std::function<void(Bytes&)>& spoil) {
    const Bytes good = sor::writeSor(f).bytes;
    const auto [begin, size] = sortest::blockAt(good, name);
    Bytes block(good.begin() + static_cast<std::ptrdiff_t>(begin),
                good.begin() + static_cast<std::ptrdiff_t>(begin + size));
    spoil(block);
    std::size_t opaqueBefore = 0;
    for (const auto& entry : f.map) {
        if (entry.name == name) break;
        if (!isKnownName(entry.name)) ++opaqueBefore;
    }
    if (!isKnownName(name)) {
        f.opaque.at(opaqueBefore).bytes = std::move(block);
        return f;
    }
    dropModel(f, name);
    f.opaque.insert(f.opaque.begin() + static_cast<std::ptrdiff_t>(opaqueBefore), sor::OpaqueBlock{name, block});
    return f;
}

// What a read of the written bytes gives: the same file, with the sizes
// and the checksum the writer computed.
sor::SorFile asRead(sor::SorFile file, const sor::SorFile& read) {
    for (std::size_t i = 0; i < file.map.size() && i < read.map.size(); ++i) file.map[i].size = read.map[i].size;
    file.checksum = read.checksum;
    return file;
}

void put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

TEST(KeptBlocks, EachOddBlockReadsWithANoteAndWritesBackUnchanged) {
    struct Case {
        const char* name;
        const char* block;
        std::function<void(Bytes&)> spoil;
        std::function<std::size_t(std::size_t size)> offsetInBlock;  // of the oddity, from the spoiled block's size
        const char* says;
    };
    const auto at = [](std::size_t offset) { return [offset](std::size_t) { return offset; }; };
    const Case cases[] = {
        // The landmark's comment is the block's last field: its 0 the last byte.
        {"text without its terminating 0", "LnkParams", [](Bytes& b) { b.back() = 'x'; },
         [](std::size_t size) { return size - 1 - std::strlen("manhole"); }, "terminating 0"},
        {"a size of 0", "LnkParams", [](Bytes& b) { b.clear(); }, at(0), "0 bytes, too few for its name"},
        {"a name header other than the map's", "SupParams", [](Bytes& b) { b.at(8) = 'X'; }, at(0),
         "the block starts with the name \"SupParamX\", the map says \"SupParams\""},
        // The name (10 bytes), language, two texts, fibre type, wavelength,
        // three empty texts and the data flag come before the user offset.
        {"fields past the block's size", "GenParams", [](Bytes& b) { b.resize(39); }, at(37),
         "a 32-bit field needs 4 bytes, the block has 2 left"},
        {"more events than the block holds", "KeyEvents", [](Bytes& b) { put16(b, 10, 60000); }, at(12),
         "count of 60000"},
        {"a checksum block without room for its value", "Cksum", [](Bytes& b) { b.resize(7); }, at(6), "16-bit field"},
        {"a maker's block under another name", "Maker", [](Bytes& b) { b.at(4) = 'x'; }, at(0),
         "the map says \"Maker\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sor::SorFile odd = withBlockBytes(made(), c.block, c.spoil);
        const auto written = sor::writeSor(odd);
        ASSERT_TRUE(written.ok) << written.error;
        const auto read = sor::readSor(written.bytes);
        ASSERT_TRUE(read.ok) << read.error.message();
        ASSERT_EQ(read.notes.size(), 1u);
        const sor::ReadNote& note = read.notes[0];
        const auto [begin, size] = sortest::blockAt(written.bytes, c.block);
        const std::size_t offset = begin + c.offsetInBlock(size);
        EXPECT_EQ(note.block, c.block);
        EXPECT_EQ(note.offset, offset);
        EXPECT_NE(note.what.find(c.says), std::string::npos) << note.message();
        EXPECT_EQ(note.message(), std::string(c.block) + " at byte " + std::to_string(offset) + ": " + note.what +
                                      "; kept as it stands");
        // The block's bytes are held as they stand, and nothing else changed.
        EXPECT_TRUE(read.file == asRead(odd, read.file));
        EXPECT_TRUE(sor::writeSor(read.file).bytes == written.bytes);
        EXPECT_TRUE(sor::mapTrace(read.file).ok);
    }
}

// Without its general parameters a file is measured from the front panel:
// user offset 0.
TEST(KeptBlocks, AnUnreadableGenParamsLeavesTheUserOffsetAt0) {
    const auto written = sor::writeSor(withBlockBytes(made(), "GenParams", [](Bytes& b) { b.resize(20); }));
    const auto read = sor::readSor(written.bytes);
    ASSERT_TRUE(read.ok) << read.error.message();
    ASSERT_EQ(read.notes.size(), 1u);
    EXPECT_FALSE(read.file.gen);
    EXPECT_EQ(sor::formatFirstSampleTime(read.file), -300);
    EXPECT_EQ(sor::formatFirstSampleTime(made()), -300 - 4000);
}

TEST(KeptBlocks, OnlyFxdParamsOfTheGeneralBlocksIsRequired) {
    auto f = made();
    std::erase_if(f.map, [](const auto& entry) { return entry.name == "GenParams" || entry.name == "SupParams"; });
    dropModel(f, "GenParams");
    dropModel(f, "SupParams");
    const auto read = sor::readSor(sor::writeSor(f).bytes);
    ASSERT_TRUE(read.ok) << read.error.message();
    EXPECT_TRUE(read.notes.empty());
    EXPECT_FALSE(read.file.gen);
    EXPECT_FALSE(read.file.sup);
    EXPECT_TRUE(sor::mapTrace(read.file).ok);
}

}  // namespace
