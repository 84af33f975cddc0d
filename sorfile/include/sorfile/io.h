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

// The result of a read: a file, or the error that stopped it.
struct ReadResult {
    SorFile file;
    ReadError error;
    bool ok = false;
};

// readSor: one file from its bytes.
//
// Version 2 files start with "Map\0"; anything else is read as version 1,
// whose blocks carry no name header. The blocks follow the Map block in the
// order it lists them, each of the size it gives; a version 2 block must
// start with its own name. Every block the map lists is read: the known
// ones field by field (see model.h), the others kept as opaque bytes. A
// known block whose fields end before its size keeps the rest as extra
// bytes; one whose fields would run past its size is an error. Counts and
// lengths are checked against the bytes that remain before anything is
// allocated, so no input makes the reader allocate more than a small
// multiple of the input's size.
//
// GenParams, SupParams and FxdParams are required (their absence is an
// error); KeyEvents, LnkParams, DataPts and Cksum are optional. A checksum
// that does not match is reported in SorFile::checksum, never an error.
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
// (or, for opaque blocks, its bytes unchanged) followed by its extra bytes;
// the map's sizes, and the checksum when the map lists Cksum, are computed
// anew. Reading the result gives back the same values. A version 2 file
// read and written unchanged gives the same bytes (checksum included, when
// the file's own checksum matched in either variant). Version 1 writes the same blocks
// without name headers and without the fields that version 2 added.
//
// Fails (ok false, error says why) when a map entry names a known block the
// file does not hold or an opaque block it lacks, when a count does not fit
// its field (more than 65535 events, pulse widths or landmarks, more than
// 32767 traces), when the pulse-width arrays differ in length, or when a
// block outgrows 4 GiB.
WriteResult writeSor(const SorFile& file);

// crc16: the checksum the files carry, over `bytes`, in `variant`.
std::uint16_t crc16(std::span<const std::uint8_t> bytes, CrcVariant variant = CrcVariant::CcittFalse) noexcept;

}  // namespace sor
