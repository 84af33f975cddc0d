// Reading SR-4731 files: the Map block, then every block it lists.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <tuple>
#include <utility>

#include "bytes.h"
#include "checksum.h"
#include "known_blocks.h"
#include "layout.h"
#include "sorfile/io.h"

namespace sor {
namespace {

using detail::FieldReader;

constexpr std::uint8_t kMapTag[4] = {'M', 'a', 'p', 0};

// The length is tested first, so an input shorter than four bytes is never compared and counts as
// version 1.
bool startsWithMapTag(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kMapTag, 4) == 0;
}

// The Map block: its revision, size and entries. Version 2 opens with the
// tag "Map\0"; version 1 with the revision itself.
bool readMap(std::span<const std::uint8_t> bytes, SorFile& file, std::uint32_t& mapSize, ReadError& error) {
    // The map's size is not known yet, so this reader may run to the end of the input; the second
    // one below stops at mapSize.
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
    // The map must at least hold its header and the 2-byte block count: 12 bytes in version 2 (4 +
    // 2 + 4 + 2), 8 in version 1. The upper limit lets readSor subtract mapSize from the input's
    // length without wrapping. The error points at the size field, 4 bytes back.
    if (mapSize < header.position() + 2 || mapSize > bytes.size()) {
        error = ReadError{"Map", header.position() - 4,
                          "the map's size " + std::to_string(mapSize) + " lies outside " +
                              std::to_string(header.position() + 2) + ".." + std::to_string(bytes.size())};
        return false;
    }
    FieldReader map(bytes, header.position(), mapSize, "Map");
    std::uint16_t blockCount = 0;
    map.u16(blockCount);
    // A count of 0 has to be caught before the subtraction below, which would wrap to 4294967295.
    if (blockCount == 0) {
        map.fail("a block count of 0 (the Map block counts itself)");
    } else if (map.fits(blockCount - 1u, 7)) {
        // An entry takes at least 7 bytes: the name's closing 0, a 2-byte revision and a 4-byte
        // size. Testing that before the resize keeps a false count from allocating entries the map
        // cannot hold; 65535 blocks would need 65534 * 7 = 458738 bytes.
        file.map.resize(blockCount - 1u);
        for (auto& entry : file.map) {
            map.text(entry.name);
            // A failed read can leave the name empty too; testing failed() first keeps that
            // earlier error from being replaced.
            if (!map.failed() && entry.name.empty()) map.fail("a map entry without a block name");
            map.u16(entry.revision);
            map.u32(entry.size);
        }
    }
    if (map.failed()) {
        error = map.error();
        return false;
    }
    // Bytes between the last entry and mapSize are kept, so that writeMap can put them back.
    file.mapExtra = map.rest();
    return true;
}

// A version 2 block's name header, which must repeat the map's name.
bool readNameHeader(FieldReader& reader, const MapEntry& entry, std::size_t begin, ReadError& error) {
    std::string name;
    reader.text(name);
    if (reader.failed()) {
        const std::string size = std::to_string(entry.size);
        // The name needs its length plus one byte for the 0. For GenParams, 9 bytes or fewer are
        // too few; with 10 or more, the fault is that no 0 was found.
        error =
            ReadError{entry.name, begin,
                      entry.size <= entry.name.size()
                          ? "the map gives the block " + size + " bytes, too few for its name"
                          : "the block does not start with its name: its " + size + " bytes hold no text ended by a 0"};
        return false;
    }
    if (name != entry.name) {
        error = ReadError{entry.name, begin,
                          "the block starts with the name \"" + name + "\", the map says \"" + entry.name + "\""};
        return false;
    }
    return true;
}

// One known block at [begin, end): its name header (version 2), its fields
// and whatever the block holds after them. Nothing of the file changes
// unless the whole block reads.
template <class Model, class Layout>
bool readKnown(std::span<const std::uint8_t> bytes, SorFile& file, const MapEntry& entry, std::size_t begin,
               std::optional<Model>& slot, Layout layout, ReadError& error) {
    // The reader ends where the map says the block ends, so fields cannot run into the next block.
    // The caller has checked that begin + entry.size lies within the input.
    FieldReader reader(bytes, begin, begin + entry.size, entry.name);
    if (file.version == 2 && !readNameHeader(reader, entry, begin, error)) return false;
    Model model{};
    layout(reader, model, file.version);
    if (reader.failed()) {
        error = reader.error();
        return false;
    }
    // blockExtra is looked up by name when writing. That is unambiguous because classifyMap gives
    // a known kind to the first entry of a name only, so a name gets here once.
    auto extra = reader.rest();
    if (!extra.empty()) file.blockExtra.emplace_back(entry.name, std::move(extra));
    slot = std::move(model);
    return true;
}

// The CRC in one variant over both coverages the makers write: every byte
// before the stored value, and only those before the Cksum block. One pass
// gives both, the state at the block's start carrying on to the value.
struct CoveredCrcs {
    std::uint16_t beforeValue;
    std::uint16_t beforeBlock;
};

// Needs blockAt <= valueAt. In version 1 the Cksum block has no name header, so the two positions
// and the two CRCs are equal.
CoveredCrcs coveredCrcs(std::span<const std::uint8_t> bytes, std::size_t blockAt, std::size_t valueAt,
                        CrcVariant variant) {
    const std::uint16_t beforeBlock = detail::crc16Continue(detail::crc16Start(variant), bytes.first(blockAt));
    return {detail::crc16Continue(beforeBlock, bytes.subspan(blockAt, valueAt - blockAt)), beforeBlock};
}

bool readChecksum(std::span<const std::uint8_t> bytes, SorFile& file, const MapEntry& entry, std::size_t begin,
                  ReadError& error) {
    FieldReader reader(bytes, begin, begin + entry.size, entry.name);
    if (file.version == 2 && !readNameHeader(reader, entry, begin, error)) return false;
    // Taken after the name header and before the value is read, since it marks the end of the
    // covered bytes: begin + 6 in version 2 ("Cksum" and its 0), begin in version 1.
    const std::size_t valueAt = reader.position();
    Checksum checksum;
    reader.u16(checksum.stored);
    if (reader.failed()) {
        error = reader.error();
        return false;
    }
    // The format's own form (CcittFalse over every byte before the value),
    // then the others makers write, in the order Checksum documents.
    const CoveredCrcs format = coveredCrcs(bytes, begin, valueAt, CrcVariant::CcittFalse);
    // If no other form matches either, this CRC stays as the computed one. A mismatch does not
    // fail the block: it is left for normalise to report and for writeSor to compare with.
    checksum.computed = format.beforeValue;
    if (!checksum.matches()) {
        // The second pass over the input is made only when the format's own form does not match.
        const CoveredCrcs xmodem = coveredCrcs(bytes, begin, valueAt, CrcVariant::Xmodem);
        const std::tuple<std::uint16_t, CrcVariant, CrcCoverage> others[] = {
            {xmodem.beforeValue, CrcVariant::Xmodem, CrcCoverage::BeforeValue},
            {format.beforeBlock, CrcVariant::CcittFalse, CrcCoverage::BeforeBlock},
            {xmodem.beforeBlock, CrcVariant::Xmodem, CrcCoverage::BeforeBlock},
        };
        // The first match wins, so the order decides when two forms give the same CRC. In version
        // 1 this means BeforeBlock is never chosen, as BeforeValue gives the same CRC and is tried
        // earlier.
        for (const auto& [crc, variant, coverage] : others) {
            if (crc != checksum.stored) continue;
            checksum = Checksum{crc, crc, variant, coverage};
            break;
        }
    }
    auto extra = reader.rest();
    if (!extra.empty()) file.blockExtra.emplace_back(entry.name, std::move(extra));
    file.checksum = checksum;
    return true;
}

// The block's bytes as the map delimits them, unread.
void keepAsItStands(std::span<const std::uint8_t> bytes, SorFile& file, const MapEntry& entry, std::size_t begin) {
    // The copy starts at begin, so in version 2 it includes the name header; the writer must not
    // add the name again.
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(begin);
    file.opaque.push_back(OpaqueBlock{entry.name, std::vector<std::uint8_t>(first, first + entry.size)});
}

bool readBlock(std::span<const std::uint8_t> bytes, SorFile& file, const MapEntry& entry, detail::KnownBlock kind,
               std::size_t begin, ReadError& error) {
    using namespace detail;
    // Binds what the six model blocks share; the slot's type selects the Model that readKnown
    // builds.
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
    // This reader serves only to check the name. A version 2 block with a wrong name returns false
    // before it is kept, and readSor then keeps it with a note, so its bytes are stored once
    // either way.
    FieldReader reader(bytes, begin, begin + entry.size, entry.name);
    if (file.version == 2 && !readNameHeader(reader, entry, begin, error)) return false;
    keepAsItStands(bytes, file, entry, begin);
    return true;
}

// The blocks a measurement of the trace cannot do without (see io.h); any
// other block that does not read is kept as it stands.
bool isEssential(detail::KnownBlock kind) noexcept {
    // Judged by kind, not by name: a repeated DataPts entry is Opaque, so a fault in it gives a
    // note and does not stop the reading.
    return kind == detail::KnownBlock::FxdParams || kind == detail::KnownBlock::DataPts;
}

}  // namespace

std::string ReadError::message() const {
    return block + " at byte " + std::to_string(offset) + ": " + what;
}

std::string ReadNote::message() const {
    return block + " at byte " + std::to_string(offset) + ": " + what + "; kept as it stands";
}

// Sets ok at the very end, so an early return carries an error and a file filled only up to the
// fault.
ReadResult readSor(std::span<const std::uint8_t> bytes) {
    ReadResult result;
    SorFile& file = result.file;
    std::uint32_t mapSize = 0;
    if (!readMap(bytes, file, mapSize, result.error)) return result;
    // The map stores sizes but no positions: the first block starts right after the map, and the
    // others follow without gaps.
    std::size_t offset = mapSize;
    const auto kinds = detail::classifyMap(file.map);
    for (std::size_t i = 0; i < file.map.size(); ++i) {
        const MapEntry& entry = file.map[i];
        // Comparing with the remainder avoids adding offset and size, which could wrap where
        // size_t has 32 bits. offset never exceeds the input's length, so the subtraction holds:
        // at offset 900 of 1000 bytes, size 100 passes and 101 fails.
        if (entry.size > bytes.size() - offset) {
            result.error = ReadError{entry.name, offset,
                                     "the block's size " + std::to_string(entry.size) + " runs past the file's end (" +
                                         std::to_string(bytes.size() - offset) + " bytes remain)"};
            return result;
        }
        // A separate error per block, so that a fault which ends up as a note does not reach
        // result.error.
        ReadError fault;
        if (!readBlock(bytes, file, entry, kinds[i], offset, fault)) {
            if (isEssential(kinds[i])) {
                result.error = std::move(fault);
                return result;
            }
            // The block's member is still empty, so classifyHeld will call it Opaque. Opaque
            // blocks are added in map order, and writeBlocks relies on that order to pair them
            // with their entries.
            keepAsItStands(bytes, file, entry, offset);
            result.notes.push_back(ReadNote{std::move(fault.block), fault.offset, std::move(fault.what)});
        }
        // Advances by the map's size whatever the fields used, so a block that did not read does
        // not displace the next.
        offset += entry.size;
    }
    file.trailing.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
    // Reached when the map lists no FxdParams at all. A missing DataPts block is accepted here,
    // while one that is listed has to read.
    if (!file.fxd) {
        result.error = ReadError{"Map", 0, "the file has no FxdParams block"};
        return result;
    }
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
    // One read of the size the file has, straight into the buffer; a file
    // that grew meanwhile, or has no size (a pipe), is read on to its end.
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    // The limit keeps the size within the range of a signed type as wide as size_t, for the cast
    // to streamsize below.
    const bool sized = !sizeError && size <= std::numeric_limits<std::size_t>::max() / 2;
    std::vector<std::uint8_t> bytes(sized ? static_cast<std::size_t>(size) : 0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Drops the unfilled end of the buffer if the file has shrunk since its size was taken.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // A short read sets the fail state and skips this. For a pipe the first read asks for 0 bytes
    // and succeeds, so its whole content comes in here.
    if (in) bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Tests bad() and not fail(), because reaching the end of the file early also sets fail.
    if (in.bad()) {
        ReadResult result;
        result.error = ReadError{"file", 0, "cannot read " + path};
        return result;
    }
    return readSor(bytes);
}

}  // namespace sor
