// Files the project writes itself: write then read gives the same values, and the same bytes again.
#include <gtest/gtest.h>

#include <algorithm>

#include "made_file.h"
#include "sorfile/sor.h"

namespace {

sor::SorFile sampleMade() {
    return sortest::madeFile(500, 10000, [](std::size_t i) { return static_cast<std::uint16_t>(20000 + 3 * i); },
                             {sortest::madeEvent(1, 0, "1F9999", -45000), sortest::madeEvent(2, 20000, "0F9999")});
}

// What a read of the written bytes says: the same file, with the sizes
// and the checksum that the writer computed.
sor::SorFile asRead(sor::SorFile file, const std::vector<std::uint8_t>& bytes) {
    const auto read = sor::readSor(bytes);
    EXPECT_TRUE(read.ok) << read.error.message();
    for (std::size_t i = 0; i < file.map.size(); ++i) file.map[i].size = read.file.map[i].size;
    file.checksum = read.file.checksum;
    return file;
}

TEST(RoundTrip, Version2WriteThenReadGivesTheSameValues) {
    const sor::SorFile made = sampleMade();
    const auto written = sor::writeSor(made);
    ASSERT_TRUE(written.ok) << written.error;
    const auto read = sor::readSor(written.bytes);
    ASSERT_TRUE(read.ok) << read.error.message();
    EXPECT_TRUE(read.file == asRead(made, written.bytes));
    EXPECT_TRUE(read.file.checksum->matches());
    EXPECT_EQ(read.file.data->traces.size(), 2u);
    EXPECT_EQ(read.file.lnk->landmarks.at(0).comment, "manhole");
    const auto again = sor::writeSor(read.file);
    EXPECT_TRUE(again.bytes == written.bytes);
}

// Regression: the points of a trace that holds none were copied from a
// null pointer, which memcpy does not take even for 0 bytes.
TEST(RoundTrip, TracesWithoutPointsReadAndWriteBack) {
    const sor::SorFile made = sortest::madeFile(0, 49000, [](std::size_t) { return std::uint16_t{0}; });
    const auto written = sor::writeSor(made);
    ASSERT_TRUE(written.ok) << written.error;
    const auto read = sor::readSor(written.bytes);
    ASSERT_TRUE(read.ok) << read.error.message();
    EXPECT_TRUE(read.file.data->traces.at(0).points.empty());
    EXPECT_TRUE(sor::writeSor(read.file).bytes == written.bytes);
    EXPECT_EQ(sor::mapTrace(read.file).error, "trace 0 holds no samples");
}

// Version 1 has no block names and none of the fields version 2 added.
TEST(RoundTrip, Version1WriteThenReadGivesTheSameValues) {
    sor::SorFile made = sampleMade();
    made.version = 1;
    made.mapRevision = 100;
    made.opaque[0].bytes = {1, 2, 3};
    made.gen->fiberType = 0;
    made.gen->userOffsetDistance = 0;
    made.fxd->averagingTime = 0;
    made.fxd->window = {};
    made.fxd->traceType = "ST";
    for (auto& event : made.keyEvents->events) event.markers = {};
    const auto written = sor::writeSor(made);
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_NE(std::string(written.bytes.begin(), written.bytes.begin() + 4), std::string("Map\0", 4));
    const auto read = sor::readSor(written.bytes);
    ASSERT_TRUE(read.ok) << read.error.message();
    EXPECT_EQ(read.file.version, 1);
    EXPECT_TRUE(read.file == asRead(made, written.bytes));
}

// Each form of the checksum is written as the file gives it, and a read
// recognises it again. The Cksum block (name and value, 8 bytes) is last.
TEST(RoundTrip, TheWriterRecomputesTheChecksumInTheFilesForm) {
    using sor::CrcCoverage;
    using sor::CrcVariant;
    sor::SorFile made = sampleMade();
    for (const auto coverage : {CrcCoverage::BeforeValue, CrcCoverage::BeforeBlock})
        for (const auto variant : {CrcVariant::CcittFalse, CrcVariant::Xmodem}) {
            made.checksum = sor::Checksum{0, 0, variant, coverage};
            const auto written = sor::writeSor(made);
            ASSERT_TRUE(written.ok);
            const std::size_t coveredBytes = written.bytes.size() - (coverage == CrcCoverage::BeforeValue ? 2 : 8);
            const auto stored =
                static_cast<std::uint16_t>(written.bytes[written.bytes.size() - 2] | (written.bytes.back() << 8));
            EXPECT_EQ(stored, sor::crc16(std::span(written.bytes).first(coveredBytes), variant));
            const auto read = sor::readSor(written.bytes).file;
            ASSERT_TRUE(read.checksum);
            EXPECT_TRUE(read.checksum->matches());
            EXPECT_EQ(read.checksum->variant, variant);
            EXPECT_EQ(read.checksum->coverage, coverage);
            const auto quirks = sor::normalise(read).quirks;
            EXPECT_EQ(std::count(quirks.begin(), quirks.end(), sor::Quirk::ChecksumBeforeBlock),
                      coverage == CrcCoverage::BeforeBlock ? 1 : 0);
        }
}

TEST(RoundTrip, WriterRefusesWhatItCannotWrite) {
    struct Case {
        const char* name;
        std::function<void(sor::SorFile&)> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"a listed block missing", [](sor::SorFile& f) { f.sup.reset(); }, "SupParams"},
        {"an opaque block missing", [](sor::SorFile& f) { f.opaque.clear(); }, "Maker"},
        {"arrays of different length", [](sor::SorFile& f) { f.fxd->dataSpacing.pop_back(); }, "differ in length"},
        {"too many events", [](sor::SorFile& f) { f.keyEvents->events.resize(65536); }, "65535"},
        {"a 0 byte in text", [](sor::SorFile& f) { f.gen->comment = std::string("a\0b", 3); }, "0 byte"},
        {"version 3", [](sor::SorFile& f) { f.version = 3; }, "version"},
    };
    for (const auto& c : cases) {
        sor::SorFile f = sampleMade();
        c.spoil(f);
        const auto written = sor::writeSor(f);
        EXPECT_FALSE(written.ok) << c.name;
        EXPECT_NE(written.error.find(c.says), std::string::npos) << c.name << ": " << written.error;
    }
}

}  // namespace
