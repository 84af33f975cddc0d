// Writing SR-4731 files: every block in map order, then the Map block before them and the checksum.
#include <limits>
#include <optional>
#include <utility>

#include "bytes.h"
#include "known_blocks.h"
#include "layout.h"
#include "sorfile/io.h"

namespace sor {
namespace {

using detail::FieldWriter;
using detail::KnownBlock;

// The bodies are built before the map, which has to list their sizes.
struct Blocks {
    std::vector<std::vector<std::uint8_t>> bodies;  // one per map entry
    std::optional<std::size_t> checksumEntry;       // the Cksum entry
    std::size_t checksumAt = 0;                     // offset of its value within that block
};

// Returns a pointer into file, or null if the block had no bytes after its fields.
const std::vector<std::uint8_t>* extraOf(const SorFile& file, const std::string& name) {
    for (const auto& [block, bytes] : file.blockExtra)
        if (block == name) return &bytes;
    return nullptr;
}

// Returns an empty string on success, otherwise the error. Entries and bodies share one index, so
// an opaque block needs its body too.
std::string writeBlocks(const SorFile& file, Blocks& blocks) {
    using namespace detail;
    const auto kinds = classifyHeld(file);
    // Moves through file.opaque in step with the map. Whoever adds, removes or reorders an opaque
    // block has to change both lists alike, or the name test below fails.
    std::size_t nextOpaque = 0;
    for (std::size_t i = 0; i < file.map.size(); ++i) {
        const MapEntry& entry = file.map[i];
        // The reference serves this pass only: the next emplace_back may move the bodies.
        auto& body = blocks.bodies.emplace_back();
        FieldWriter writer(body);
        if (kinds[i] == KnownBlock::Opaque) {
            if (nextOpaque >= file.opaque.size() || file.opaque[nextOpaque].name != entry.name)
                return "the map lists " + entry.name +
                       " but the file holds neither its fields nor, next among the opaque blocks, its bytes";
            // These bytes were kept from the block's first byte, so in version 2 the name is
            // already in them; the continue skips the name and the extra bytes.
            writer.bytes(file.opaque[nextOpaque++].bytes);
            continue;
        }
        if (file.version == 2) writer.text(entry.name);
        // classifyHeld gives a known kind only where its member holds a value.
        const int v = file.version;
        switch (kinds[i]) {
            case KnownBlock::GenParams: genParamsLayout(writer, *file.gen, v); break;
            case KnownBlock::SupParams: supParamsLayout(writer, *file.sup, v); break;
            case KnownBlock::FxdParams: fxdParamsLayout(writer, *file.fxd, v); break;
            case KnownBlock::KeyEvents: keyEventsLayout(writer, *file.keyEvents, v); break;
            case KnownBlock::LnkParams: lnkParamsLayout(writer, *file.lnk, v); break;
            case KnownBlock::DataPts: dataPtsLayout(writer, *file.data, v); break;
            case KnownBlock::Cksum:
                blocks.checksumEntry = i;
                // Has to be noted before the value is appended: 6 in version 2, after the name and
                // its 0, and 0 in version 1. The two zero bytes hold the place until writeSor
                // knows the CRC.
                blocks.checksumAt = body.size();
                writer.u16(0);
                break;
            case KnownBlock::Opaque: break;
        }
        // Follows the fields, where the reader found these bytes.
        if (const auto* extra = extraOf(file, entry.name)) writer.bytes(*extra);
        if (writer.failed()) return entry.name + ": " + writer.error();
        // The map stores a block's size in 32 bits; this test keeps the cast in writeMap from
        // cutting it.
        if (body.size() > std::numeric_limits<std::uint32_t>::max()) return entry.name + " outgrows 4 GiB";
    }
    return {};
}

// Expects out to be empty, since the map's size is taken from its length, and one body for each
// map entry.
std::string writeMap(const SorFile& file, const Blocks& blocks, std::vector<std::uint8_t>& out) {
    FieldWriter writer(out);
    // The length 4 is needed: without it the string would end at the 0 and lose the tag's last
    // byte.
    if (file.version == 2) writer.fixed(std::string("Map\0", 4), 4);
    writer.u16(file.mapRevision);
    const std::size_t sizeAt = out.size();
    writer.u32(0);
    writer.count16(file.map.size() + 1, 0);
    for (std::size_t i = 0; i < file.map.size(); ++i) {
        writer.text(file.map[i].name);
        writer.u16(file.map[i].revision);
        // The size comes from the body just built, not from the entry's own size field, which is
        // out of date once a block has changed.
        writer.u32(static_cast<std::uint32_t>(blocks.bodies[i].size()));
    }
    writer.bytes(file.mapExtra);
    if (writer.failed()) return "Map: " + writer.error();
    const auto size = static_cast<std::uint32_t>(out.size());
    // The size is known only after the last map byte, so it is patched in here, low byte first:
    // 300 (0x12C) becomes 2C 01 00 00.
    for (int byte = 0; byte < 4; ++byte)
        out[sizeAt + static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(size >> (8 * byte));
    return {};
}

}  // namespace

WriteResult writeSor(const SorFile& file) {
    WriteResult result;
    if (file.version != 1 && file.version != 2) {
        result.error = "version " + std::to_string(file.version) + " is neither 1 nor 2";
        return result;
    }
    Blocks blocks;
    result.error = writeBlocks(file, blocks);
    if (result.error.empty()) result.error = writeMap(file, blocks, result.bytes);
    if (!result.error.empty()) {
        // writeMap may have written part of the map before failing; a failed result carries no
        // bytes.
        result.bytes.clear();
        return result;
    }
    std::size_t checksumBlockAt = 0;
    for (std::size_t i = 0; i < blocks.bodies.size(); ++i) {
        // An empty optional equals no index, so without a Cksum entry the position stays 0 and
        // goes unused.
        if (blocks.checksumEntry == i) checksumBlockAt = result.bytes.size();
        result.bytes.insert(result.bytes.end(), blocks.bodies[i].begin(), blocks.bodies[i].end());
    }
    if (blocks.checksumEntry) {
        // classifyHeld gives the Cksum kind only where the file holds a checksum.
        const Checksum& form = *file.checksum;
        const std::size_t checksumAt = checksumBlockAt + blocks.checksumAt;
        // Both ends are positions in the whole output, so the CRC covers the map as well and can
        // be computed only once the blocks are in place.
        const std::size_t coveredBytes = form.coverage == CrcCoverage::BeforeValue ? checksumAt : checksumBlockAt;
        // A file written back unchanged covers the same bytes as the file
        // read: it keeps the value stored there, even one that never
        // matched, so that it round-trips byte for byte; a changed file
        // gets its own CRC.
        const std::uint16_t written = crc16(std::span(result.bytes).first(coveredBytes), form.variant);
        // With 0x1234 stored and 0xABCD computed on reading, an unchanged file gives 0xABCD again
        // and gets 0x1234 back; a changed one giving 0x5555 gets 0x5555.
        const std::uint16_t crc = written == form.computed ? form.stored : written;
        // Overwrites the two zero bytes, low byte first.
        result.bytes[checksumAt] = static_cast<std::uint8_t>(crc);
        result.bytes[checksumAt + 1] = static_cast<std::uint8_t>(crc >> 8);
    }
    // Appended after the checksum is settled: these bytes follow the last block and are not
    // covered by it.
    result.bytes.insert(result.bytes.end(), file.trailing.begin(), file.trailing.end());
    result.ok = true;
    return result;
}

}  // namespace sor
