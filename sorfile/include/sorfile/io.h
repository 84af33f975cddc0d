// Reading and writing SR-4731 trace files, versions 1 and 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sorfile/model.h"

namespace sor {

// What made a byte string unreadable: the block ("Map", "FxdParams", ...,
// or "file" for the file as a whole), the byte offset from the start of
// the file where the fault lies, and what is wrong there.
struct ReadError {
    std::string block;
    std::uint64_t offset = 0;
    std::string what;

    // "FxdParams at byte 334: ..." for messages.
    std::string message() const;
};

// Something odd the reader met in a block it did not need and therefore
// kept as it stands: the block (its name as the map gives it), the byte
// offset from the start of the file where the oddity lies, and what it
// is. The block's bytes are in SorFile::opaque, so writeSor writes them
// back unchanged.
struct ReadNote {
    std::string block;
    std::uint64_t offset = 0;
    std::string what;

    // "LnkParams at byte 1058: ...; kept as it stands" for messages.
    std::string message() const;
};

// The result of a read: a file and what was odd in it, or the error that
// stopped it. `notes` is in file order, empty when every block read as
// expected, and holds the notes made before the error when ok is false;
// it is not part of the file (SorFile's equality does not see it).
struct ReadResult {
    SorFile file;
    std::vector<ReadNote> notes;
    ReadError error;
    bool ok = false;
};

// readSor: one file from its bytes.
//
// Version 2 files start with "Map\0"; anything else is read as version 1,
// whose blocks carry no name header. The blocks follow the Map block in the
// order it lists them, each of the size it gives; a version 2 block starts
// with its own name. Every block the map lists is read: the known ones
// field by field (see model.h), the others kept as opaque bytes. A known
// block whose fields end before its size keeps the rest as extra bytes.
// Counts and lengths are checked against the bytes that remain before
// anything is allocated, so no input makes the reader allocate more than a
// small multiple of the input's size.
//
// Essential blocks. A file is refused (ok false, error names the block,
// the offset and the fault) only when what a measurement of its trace
// needs cannot be read: the Map block, which locates every other block;
// FxdParams, which gives the trace's spacing, pulse width and group index
// (its absence is an error too); and DataPts, the trace and its scale,
// when the map lists it (a file without one reads, and mapTrace says it
// holds no trace). A block whose size runs past the file's end is an
// error whatever its name, since neither it nor any block after it can be
// located.
//
// Every other block is one the measurement can do without: GenParams
// (whose user offset is then taken as 0, see quirks.h), SupParams,
// KeyEvents (the instrument's event table, for comparison), LnkParams,
// Cksum, a second entry of a known name and every maker's block. Such a
// block that cannot be read as expected (text without its terminating 0,
// fields running past its size, a count larger than its bytes, a name
// header that differs from the map's, a size too small for the name
// header, e.g. 0) is kept as an OpaqueBlock with its bytes exactly as the
// map delimits them, its model member stays empty, and a ReadNote says
// why. A file without GenParams or SupParams reads with those members
// empty. A checksum that does not match is reported in SorFile::checksum,
// never an error nor a note; a Cksum block kept as it stands gives no
// checksum.
//
// Any byte string gives a file or an error; the reader never reads outside
// `bytes`. Reentrant.
ReadResult readSor(std::span<const std::uint8_t> bytes);

// readSorFile: readSor on the contents of a file on disk. An unreadable
// file gives the error block "file", offset 0.
ReadResult readSorFile(const std::string& path);

// The result of a write: the bytes, or what made the file unwritable.
struct WriteResult {
    std::vector<std::uint8_t> bytes;
    std::string error;
    bool ok = false;
};

// writeSor: the bytes of a file, in the version file.version says (1 or 2).
//
// The blocks are written in the order of file.map, each from its model
// followed by its extra bytes, or, for opaque blocks (known blocks kept as
// they stood among them), as their bytes unchanged. The map's sizes, and
// the checksum when the file holds one, are computed anew. Reading the
// result gives back the same values. A file read and written unchanged
// gives the same bytes, its checksum included: where the CRC of what is
// written equals Checksum::computed, the bytes it covers are those read,
// and the stored value is written back as it was, even one that did not
// match (the reader still reports that); any other content gets its own
// CRC. Version 1 writes the same
// blocks without name headers and without the fields that version 2 added.
//
// Fails (ok false, error says why) when a map entry names a block the file
// holds neither as its model nor as the next entry of `opaque`, when a
// count does not fit its field (more than 65535 events, pulse widths or
// landmarks, more than 32767 traces), when the pulse-width arrays differ in
// length, or when a block outgrows 4 GiB.
WriteResult writeSor(const SorFile& file);

// crc16: the checksum the files carry, over `bytes`, in `variant`.
std::uint16_t crc16(std::span<const std::uint8_t> bytes, CrcVariant variant = CrcVariant::CcittFalse) noexcept;

}  // namespace sor
