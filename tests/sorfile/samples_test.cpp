// Real instruments' files: every file of the folder read, written back byte for byte and mapped; every field of four.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "sample_files.h"
#include "sorfile/sor.h"

namespace {

using sor::Quirk;

std::string hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// A file read and written unchanged gives its own bytes, its checksum
// included even where that is not the CRC of the file in any form. What
// the reader kept as it stood, and such a checksum, are reported.
TEST(SampleFolder, EveryFileReadsAndWritesBackItsBytes) {
    const auto names = sortest::sampleFolderFiles();
    SOR_SKIP_WITHOUT_SAMPLES(names);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const auto read = sor::readSorFile(sortest::samplePath(name));
        EXPECT_TRUE(read.ok) << read.error.message();
        if (!read.ok) continue;
        for (const auto& note : read.notes) {
            std::cout << name << ": " << note.message() << '\n';
            const auto& kept = read.file.opaque;
            EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const auto& block) {
                return block.name == note.block;
            })) << note.message();
        }
        const auto written = sor::writeSor(read.file);
        EXPECT_TRUE(written.ok) << written.error;
        if (read.file.checksum && !read.file.checksum->matches())
            std::cout << name << ": the stored checksum " << hex16(read.file.checksum->stored)
                      << " is not the CRC of the file's bytes in any form (" << hex16(read.file.checksum->computed)
                      << "); kept as it stands\n";
        EXPECT_TRUE(written.bytes == sortest::fileBytes(sortest::samplePath(name)));
        const auto again = sor::readSor(written.bytes);
        EXPECT_TRUE(again.ok) << again.error.message();
        EXPECT_EQ(again.notes.size(), read.notes.size());
        EXPECT_EQ(again.file.checksum, read.file.checksum);
    }
}

TEST(SampleFolder, EveryTraceMapsAndEveryEventLiesOnTheTrace) {
    const auto names = sortest::sampleFolderFiles();
    SOR_SKIP_WITHOUT_SAMPLES(names);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const auto read = sor::readSorFile(sortest::samplePath(name));
        EXPECT_TRUE(read.ok) << read.error.message();
        if (!read.ok) continue;
        EXPECT_TRUE(read.file.data) << "the file holds no trace";
        if (!read.file.data) continue;
        const std::size_t eventCount = read.file.keyEvents ? read.file.keyEvents->events.size() : 0;
        for (std::size_t trace = 0; trace < read.file.data->traces.size(); ++trace) {
            const auto mapped = sor::mapTrace(read.file, trace);
            EXPECT_TRUE(mapped.ok) << "trace " << trace << ": " << mapped.error;
            if (!mapped.ok) continue;
            const TraceRecord& record = *mapped.trace.get();
            EXPECT_EQ(mapped.trace.events.size(), eventCount);
            for (const auto& event : mapped.trace.events) {
                EXPECT_GE(event.position, record.distStart) << "event " << event.number;
                EXPECT_LE(event.position, record.distEnd) << "event " << event.number;
                // The index is the nearest sample of the position.
                EXPECT_LE(std::abs(mapped.trace.positionOf(event.index) - event.position), record.sampleSpacing / 2);
            }
        }
    }
}

// A handheld version 2 file with a launch fibre (user offset 503 m),
// offsets written twice, the wavelength in nm and a saturated end.
TEST(SampleFields, HandheldVersion2WithUserOffset) {
    SOR_READ_SAMPLE_OR_SKIP(read, "example1-noyes-ofl280.sor");
    const sor::SorFile& f = read.file;
    EXPECT_EQ(f.version, 2);
    EXPECT_EQ(f.mapRevision, 200);
    ASSERT_EQ(f.map.size(), 10u);
    EXPECT_EQ(f.opaque.size(), 4u);  // the maker's FodParams, Fod02, Fod04, Fod03
    EXPECT_EQ(f.gen->cableId, "C001 ");
    EXPECT_EQ(f.gen->fiberType, 652);
    EXPECT_EQ(f.gen->wavelength, 1550);
    EXPECT_EQ(f.gen->dataFlag, "NC");
    EXPECT_EQ(f.gen->userOffset, 24641);
    EXPECT_EQ(f.gen->userOffsetDistance, 503);
    EXPECT_EQ(f.sup->supplier, "Noyes");
    EXPECT_EQ(f.sup->mainframeId, "OFL280C-100");
    EXPECT_EQ(f.sup->other, "Last Calibration Date:  2019-03-25 ");
    const sor::FxdParams& x = *f.fxd;
    EXPECT_EQ(x.dateTime, 0x5D91CA9Au);
    EXPECT_EQ(x.distanceUnits, "mt");
    EXPECT_EQ(x.wavelength, 1550);
    EXPECT_EQ(x.acquisitionOffset, -2147);
    EXPECT_EQ(x.acquisitionOffsetDistance, -42);
    EXPECT_EQ(x.pulseWidths, std::vector<std::uint16_t>{30});
    EXPECT_EQ(x.dataSpacing, std::vector<std::uint32_t>{100000});
    EXPECT_EQ(x.pointCounts, std::vector<std::uint32_t>{30000});
    EXPECT_EQ(x.groupIndex, 146750u);
    EXPECT_EQ(x.backscatter, 802);
    EXPECT_EQ(x.averages, 2704u);
    EXPECT_EQ(x.averagingTime, 3000);
    EXPECT_EQ(x.acquisitionRange, 300000u);
    EXPECT_EQ(x.acquisitionRangeDistance, 6000);
    EXPECT_EQ(x.frontPanelOffset, 2147);
    EXPECT_EQ(x.noiseFloorLevel, 30342);
    EXPECT_EQ(x.noiseFloorScale, 1000);
    EXPECT_EQ(x.lossThreshold, 50);
    EXPECT_EQ(x.reflectanceThreshold, 65000);
    EXPECT_EQ(x.endOfFibreThreshold, 3000);
    EXPECT_EQ(x.traceType, "ST");
    const sor::KeyEvents& k = *f.keyEvents;
    ASSERT_EQ(k.events.size(), 3u);
    EXPECT_EQ(k.events[0].loss, -215);
    EXPECT_EQ(k.events[0].reflectance, -46671);
    EXPECT_EQ(k.events[1].time, 532u);
    EXPECT_FALSE(sor::hasReflectance(k.events[1]));
    EXPECT_EQ(k.events[2].time, 182802u);
    EXPECT_EQ(k.events[2].leadInAttenuation, 185);
    EXPECT_EQ(k.events[2].code, "2E9999");
    EXPECT_TRUE(sor::isSaturatedEvent(k.events[2]));
    EXPECT_EQ(k.endToEndLoss, 576);
    EXPECT_EQ(k.endToEndEnd, 182809);
    EXPECT_EQ(k.orl, 24516);
    EXPECT_EQ(k.orlEnd, 182809);
    ASSERT_EQ(f.data->traces.size(), 1u);
    EXPECT_EQ(f.data->totalPoints, 30000u);
    EXPECT_EQ(f.data->traces[0].scaleFactor, 1000);
    ASSERT_EQ(f.data->traces[0].points.size(), 30000u);
    EXPECT_EQ(f.data->traces[0].points[0], 22153);
    EXPECT_TRUE(f.checksum->matches());
    EXPECT_EQ(f.checksum->stored, 0x9FCA);

    const auto n = sor::normalise(f);
    EXPECT_EQ(n.wavelengthTenthNm, 15500u);
    EXPECT_EQ(n.averagingTimeTenthS, 30u);
    EXPECT_EQ(sor::formatFirstSampleTime(f), -2147 - 24641);
    EXPECT_EQ(n.quirks, (std::vector<Quirk>{Quirk::WavelengthInNm, Quirk::AveragingTimeInMs}));
}

// Markers per event, only the front-panel offset, ORL 0, and a checksum
// from the initial value 0.
TEST(SampleFields, HandheldVersion2WithEventMarkers) {
    SOR_READ_SAMPLE_OR_SKIP(read, "example3-anritsu-accessmastermt9085.sor");
    const sor::SorFile& f = read.file;
    EXPECT_EQ(f.version, 2);
    EXPECT_EQ(f.gen->wavelength, 1310);
    EXPECT_EQ(f.gen->dataFlag, "OT");
    EXPECT_EQ(f.gen->operatorName, "Rob");
    EXPECT_EQ(f.sup->supplier, "ANRITSU");
    EXPECT_EQ(f.fxd->wavelength, 13100);
    EXPECT_EQ(f.fxd->pulseWidths, std::vector<std::uint16_t>{100});
    EXPECT_EQ(f.fxd->dataSpacing, std::vector<std::uint32_t>{250173});
    EXPECT_EQ(f.fxd->pointCounts, std::vector<std::uint32_t>{20001});
    EXPECT_EQ(f.fxd->backscatter, 600);
    EXPECT_EQ(f.fxd->averages, 15360u);
    EXPECT_EQ(f.fxd->averagingTime, 30);
    EXPECT_EQ(f.fxd->frontPanelOffset, 500);
    EXPECT_EQ(f.fxd->acquisitionOffset, 0);
    const sor::KeyEvents& k = *f.keyEvents;
    ASSERT_EQ(k.events.size(), 3u);
    EXPECT_EQ(k.events[0].number, 2);
    EXPECT_EQ(k.events[0].lossTechnique, "2P");
    EXPECT_EQ(k.events[0].markers, (std::array<std::int32_t, 5>{49459, 49459, 51811, 51961, 49459}));
    EXPECT_EQ(k.events[2].reflectance, 4014);
    EXPECT_EQ(k.events[2].loss, 13684);
    EXPECT_FALSE(sor::hasOrl(k));
    EXPECT_EQ(k.endToEndLoss, 3034);
    EXPECT_EQ(f.opaque.size(), 4u);
    EXPECT_EQ(f.checksum->variant, sor::CrcVariant::Xmodem);
    EXPECT_EQ(f.checksum->stored, 0xAC2A);
    const auto n = sor::normalise(f);
    EXPECT_EQ(n.wavelengthTenthNm, 13100u);
    EXPECT_EQ(sor::formatFirstSampleTime(f), -500);
    EXPECT_FALSE(n.orl);
    EXPECT_EQ(n.quirks, (std::vector<Quirk>{Quirk::OrlZero, Quirk::ChecksumXmodem}));
}

TEST(SampleFields, BenchVersion1) {
    SOR_READ_SAMPLE_OR_SKIP(read, "demo_ab.sor");
    const sor::SorFile& f = read.file;
    EXPECT_EQ(f.version, 1);
    EXPECT_EQ(f.mapRevision, 100);
    EXPECT_EQ(f.gen->cableId, "K1 AB");
    EXPECT_EQ(f.gen->wavelength, 1310);
    EXPECT_EQ(f.gen->dataFlag, "CC");
    EXPECT_EQ(f.gen->comment, "HP Emulation SW");
    EXPECT_EQ(f.sup->supplier, "Hewlett Packard");
    EXPECT_EQ(f.sup->other, "A3717-00051\n28.01.98 ");
    EXPECT_EQ(f.fxd->wavelength, 13100);
    EXPECT_EQ(f.fxd->pulseWidths, std::vector<std::uint16_t>{1000});
    EXPECT_EQ(f.fxd->dataSpacing, std::vector<std::uint32_t>{2499999});
    EXPECT_EQ(f.fxd->pointCounts, std::vector<std::uint32_t>{11776});
    EXPECT_EQ(f.fxd->groupIndex, 147110u);
    EXPECT_EQ(f.fxd->backscatter, 815);
    EXPECT_EQ(f.fxd->averages, 30u);
    EXPECT_EQ(f.fxd->acquisitionRange, 2944236u);
    EXPECT_EQ(f.fxd->noiseFloorLevel, 52058);
    EXPECT_EQ(f.fxd->endOfFibreThreshold, 5000);
    ASSERT_EQ(f.keyEvents->events.size(), 5u);
    EXPECT_EQ(f.keyEvents->events[4].time, 2489248u);
    EXPECT_EQ(f.keyEvents->events[4].loss, 13232);
    EXPECT_EQ(f.keyEvents->events[4].reflectance, -16726);
    EXPECT_EQ(f.keyEvents->events[4].code, "1E9999");
    EXPECT_EQ(f.opaque.size(), 3u);  // HPEvent, Threshold, HPSpecialInfo
    EXPECT_EQ(f.data->traces[0].points.size(), 11776u);
    EXPECT_TRUE(f.checksum->matches());
    EXPECT_FALSE(sor::normalise(f).averagingTimeTenthS);
}

TEST(SampleFields, HandheldVersion1WithUserOffset) {
    SOR_READ_SAMPLE_OR_SKIP(read, "M200_Sample_005_S13.sor");
    const sor::SorFile& f = read.file;
    EXPECT_EQ(f.version, 1);
    EXPECT_EQ(f.gen->cableId, "M200_DEMO_D");
    EXPECT_EQ(f.gen->originatingLocation, "Conant");
    EXPECT_EQ(f.gen->terminatingLocation, "Morrill");
    EXPECT_EQ(f.gen->userOffset, 7475);
    EXPECT_EQ(f.gen->operatorName, "SUZY");
    EXPECT_EQ(f.sup->softwareRevision, "0.0.14");
    EXPECT_EQ(f.fxd->wavelength, 1310);
    EXPECT_EQ(f.fxd->noiseFloorLevel, 65535);
    EXPECT_EQ(f.fxd->noiseFloorScale, 0);
    EXPECT_EQ(f.fxd->reflectanceThreshold, 65000);
    ASSERT_EQ(f.keyEvents->events.size(), 5u);
    EXPECT_EQ(f.keyEvents->events[0].comment, "Link Start");
    EXPECT_EQ(f.keyEvents->orl, 30279);
    EXPECT_EQ(f.data->traces[0].points.size(), 16000u);
    const auto n = sor::normalise(f);
    EXPECT_EQ(n.wavelengthTenthNm, 13100u);
    EXPECT_EQ(sor::formatFirstSampleTime(f), -7475);
    EXPECT_EQ(n.orl, 30279u);
    EXPECT_EQ(n.quirks, (std::vector<Quirk>{Quirk::WavelengthInNm, Quirk::NoNoiseFloor}));
}

}  // namespace
