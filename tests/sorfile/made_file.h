// A trace file the tests build themselves: every block, two traces, a maker's block.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sorfile/io.h"

namespace sortest {

// A version 2 file of `count` samples every `spacing` time steps, whose
// trace is `value(i)` (dB/1000 below the reference) and which has the
// given events. The map lists every block this library knows and one
// opaque block, and the GenParams block carries two extra bytes.
inline sor::SorFile madeFile(std::size_t count, std::uint32_t spacing, const std::function<std::uint16_t(std::size_t)>& value,
                             std::vector<sor::Event> events = {}) {
    sor::SorFile f;
    f.version = 2;
    f.mapRevision = 200;
    for (const char* name : {"GenParams", "SupParams", "FxdParams", "KeyEvents", "LnkParams", "Maker", "DataPts", "Cksum"})
        f.map.push_back(sor::MapEntry{name, 200, 0});
    sor::GenParams g;
    g.cableId = "cable 7";
    g.fiberId = "fibre 3";
    g.fiberType = 652;
    g.wavelength = 1550;
    g.userOffset = 4000;
    g.userOffsetDistance = 82;
    g.comment = "made by the tests";
    f.gen = g;
    f.blockExtra.emplace_back("GenParams", std::vector<std::uint8_t>{0xAB, 0xCD});
    f.sup = sor::SupParams{"Maker", "OTDR-1", "SN1", "M-2", "SN2", "1.0", "other"};
    sor::FxdParams x;
    x.dateTime = 1700000000;
    x.wavelength = 15500;
    x.frontPanelOffset = 300;
    x.acquisitionOffset = -300;
    x.pulseWidths = {100, 1000};
    x.dataSpacing = {spacing, spacing};
    x.pointCounts = {static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(count)};
    x.groupIndex = 146800;
    x.backscatter = 810;
    x.averages = 1000;
    x.averagingTime = 30;
    x.acquisitionRange = static_cast<std::uint32_t>(count) * spacing / 10000u;
    x.noiseFloorLevel = 40000;
    x.noiseFloorScale = 1000;
    x.window = {1, -2, 3, -4};
    f.fxd = x;
    sor::KeyEvents k;
    k.events = std::move(events);
    k.endToEndLoss = 1234;
    k.endToEndEnd = 50000;
    k.orl = 31000;
    k.orlEnd = 50000;
    f.keyEvents = k;
    sor::Landmark mark;
    mark.number = 1;
    mark.code = "MH";
    mark.location = 12345;
    mark.gpsLatitude = -1;
    mark.comment = "manhole";
    f.lnk = sor::LnkParams{{mark}};
    f.opaque.push_back(sor::OpaqueBlock{"Maker", {'M', 'a', 'k', 'e', 'r', 0, 1, 2, 3}});
    sor::DataPts d;
    sor::DataTrace first;
    sor::DataTrace second;
    for (std::size_t i = 0; i < count; ++i) {
        first.points.push_back(value(i));
        second.points.push_back(static_cast<std::uint16_t>(value(i) / 2));
    }
    d.traces = {first, second};
    d.totalPoints = static_cast<std::uint32_t>(2 * count);
    f.data = d;
    f.checksum = sor::Checksum{};
    return f;
}

inline sor::Event madeEvent(std::uint16_t number, std::uint32_t time, const char* code, std::int32_t reflectance = 0) {
    sor::Event e;
    e.number = number;
    e.time = time;
    e.code = code;
    e.reflectance = reflectance;
    e.loss = 100;
    e.markers = {static_cast<std::int32_t>(time), 0, 0, 0, static_cast<std::int32_t>(time) + 10};
    e.comment = " ";
    return e;
}

// Where a block lies in a version 2 file's bytes, by the file's own map.
struct BlockSpan {
    std::size_t begin = 0;
    std::size_t size = 0;
};

inline BlockSpan blockAt(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    const auto read = sor::readSor(bytes);
    std::size_t offset = static_cast<std::size_t>(bytes.at(6)) | static_cast<std::size_t>(bytes.at(7)) << 8 |
                         static_cast<std::size_t>(bytes.at(8)) << 16 | static_cast<std::size_t>(bytes.at(9)) << 24;
    for (const auto& entry : read.file.map) {
        if (entry.name == name) return {offset, entry.size};
        offset += entry.size;
    }
    ADD_FAILURE() << "no block " << name;
    return {};
}

}  // namespace sortest
