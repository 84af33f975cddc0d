// Reading SR-4731 files: the Map block, then every block it lists.
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "bytes.h"
#include "known_blocks.h"
#include "layout.h"
#include "sorfile/io.h"

namespace sor {
namespace {

using detail::FieldReader;

constexpr std::uint8_t kMapTag[4] = {'M', 'a', 'p', 0};

bool startsWithMapTag(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kMapTag, 4) == 0;
}

// The Map block: its revision, size and entries. Version 2 opens with the
// tag "Map\0"; version 1 with the revision itself.
bool readMap(std::span<const std::uint8_t> bytes, SorFile& file, std::uint32_t& mapSize, ReadError& error) {
    FieldReader header(bytes, 0, bytes.size(), "Map");
    file.version = startsWithMapTag(bytes) ? 2 : 1;
    std::string tag;
    if (file.version == 2) header.fixed(tag, 4);
    header.u16(file.mapRevision);
    header.u32(mapSize);
    if (header.failed()) {
        error = header.error();
        return false;
    }
    if (mapSize < header.position() + 2 || mapSize > bytes.size()) {
        error = ReadError{"Map", header.position() - 4,
                          "the map's size " + std::to_string(mapSize) + " lies outside " +
                              std::to_string(header.position() + 2) + ".." + std::to_string(bytes.size())};
        return false;
    }
    FieldReader map(bytes, header.position(), mapSize, "Map");
    std::uint16_t blockCount = 0;
    map.u16(blockCount);
    if (blockCount == 0) {
        map.fail("a block count of 0 (the Map block counts itself)");
    } else if (map.fits(blockCount - 1u, 7)) {
        file.map.resize(blockCount - 1u);
        for (auto& entry : file.map) {
            map.text(entry.name);
            if (!map.failed() && entry.name.empty()) map.fail("a map entry without a block name");
            map.u16(entry.revision);
            map.u32(entry.size);
        }
    }
    if (map.failed()) {
        error = map.error();
        return false;
    }
    file.mapExtra = map.rest();
    return true;
}

// One known block at [begin, end): its name header (version 2), its fields
// and whatever the block holds after them.
template <class Model, class Layout>
bool readKnown(std::span<const std::uint8_t> bytes, SorFile& file, const MapEntry& entry, std::size_t begin,
               std::optional<Model>& slot, Layout layout, ReadError& error) {
    FieldReader reader(bytes, begin, begin + entry.size, entry.name);
    if (file.version == 2) {
        std::string name;
        reader.text(name);
        if (!reader.failed() && name != entry.name) {
            error = ReadError{entry.name, begin,
                              "the block starts with the name \"" + name + "\", the map says \"" + entry.name + "\""};
            return false;
        }
    }
    Model model{};
    layout(reader, model, file.version);
    if (reader.failed()) {
        error = reader.error();
        return false;
    }
    auto extra = reader.rest();
    if (!extra.empty()) file.blockExtra.emplace_back(entry.name, std::move(extra));
    slot = std::move(model);
    return true;
}

bool readChecksum(std::span<const std::uint8_t> bytes, SorFile& file, const MapEntry& entry, std::size_t begin,
                  ReadError& error) {
    FieldReader reader(bytes, begin, begin + entry.size, entry.name);
    if (file.version == 2) {
        std::string name;
        reader.text(name);
        if (!reader.failed() && name != entry.name) {
            error = ReadError{entry.name, begin, "the block does not start with its name"};
            return false;
        }
    }
    const std::size_t valueAt = reader.position();
    Checksum checksum;
    reader.u16(checksum.stored);
    if (reader.failed()) {
        error = reader.error();
        return false;
    }
    const auto covered = bytes.first(valueAt);
    checksum.computed = crc16(covered, CrcVariant::CcittFalse);
    if (checksum.stored != checksum.computed && checksum.stored == crc16(covered, CrcVariant::Xmodem)) {
        checksum.variant = CrcVariant::Xmodem;
        checksum.computed = checksum.stored;
    }
    auto extra = reader.rest();
    if (!extra.empty()) file.blockExtra.emplace_back(entry.name, std::move(extra));
    file.checksum = checksum;
    return true;
}

bool readBlock(std::span<const std::uint8_t> bytes, SorFile& file, const MapEntry& entry, detail::KnownBlock kind,
               std::size_t begin, ReadError& error) {
    using namespace detail;
    const auto read = [&](auto& slot, auto layout) { return readKnown(bytes, file, entry, begin, slot, layout, error); };
    switch (kind) {
        case KnownBlock::GenParams:
            return read(file.gen, [](auto& io, auto& m, int v) { genParamsLayout(io, m, v); });
        case KnownBlock::SupParams:
            return read(file.sup, [](auto& io, auto& m, int v) { supParamsLayout(io, m, v); });
        case KnownBlock::FxdParams:
            return read(file.fxd, [](auto& io, auto& m, int v) { fxdParamsLayout(io, m, v); });
        case KnownBlock::KeyEvents:
            return read(file.keyEvents, [](auto& io, auto& m, int v) { keyEventsLayout(io, m, v); });
        case KnownBlock::LnkParams:
            return read(file.lnk, [](auto& io, auto& m, int v) { lnkParamsLayout(io, m, v); });
        case KnownBlock::DataPts:
            return read(file.data, [](auto& io, auto& m, int v) { dataPtsLayout(io, m, v); });
        case KnownBlock::Cksum:
            return readChecksum(bytes, file, entry, begin, error);
        case KnownBlock::Opaque:
            break;
    }
    if (file.version == 2) {
        FieldReader reader(bytes, begin, begin + entry.size, entry.name);
        std::string name;
        reader.text(name);
        if (reader.failed() || name != entry.name) {
            error = ReadError{entry.name, begin, "the block does not start with its name"};
            return false;
        }
    }
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(begin);
    file.opaque.push_back(OpaqueBlock{entry.name, std::vector<std::uint8_t>(first, first + entry.size)});
    return true;
}

bool requireBlock(bool present, const char* name, ReadError& error) {
    if (present) return true;
    error = ReadError{"Map", 0, std::string("the file has no ") + name + " block"};
    return false;
}

}  // namespace

std::string ReadError::message() const {
    return block + " at byte " + std::to_string(offset) + ": " + what;
}

ReadResult readSor(std::span<const std::uint8_t> bytes) {
    ReadResult result;
    SorFile& file = result.file;
    std::uint32_t mapSize = 0;
    if (!readMap(bytes, file, mapSize, result.error)) return result;
    std::size_t offset = mapSize;
    const auto kinds = detail::classifyMap(file.map);
    for (std::size_t i = 0; i < file.map.size(); ++i) {
        const MapEntry& entry = file.map[i];
        if (entry.size > bytes.size() - offset) {
            result.error = ReadError{entry.name, offset,
                                     "the block's size " + std::to_string(entry.size) + " runs past the file's end (" +
                                         std::to_string(bytes.size() - offset) + " bytes remain)"};
            return result;
        }
        if (!readBlock(bytes, file, entry, kinds[i], offset, result.error)) return result;
        offset += entry.size;
    }
    file.trailing.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
    if (!requireBlock(file.gen.has_value(), "GenParams", result.error) ||
        !requireBlock(file.sup.has_value(), "SupParams", result.error) ||
        !requireBlock(file.fxd.has_value(), "FxdParams", result.error))
        return result;
    result.ok = true;
    return result;
}

ReadResult readSorFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ReadResult result;
        result.error = ReadError{"file", 0, "cannot open " + path};
        return result;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        ReadResult result;
        result.error = ReadError{"file", 0, "cannot read " + path};
        return result;
    }
    return readSor(bytes);
}

}  // namespace sor
