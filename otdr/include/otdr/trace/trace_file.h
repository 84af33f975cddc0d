// A trace file read and mapped onto a record, or one clear error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "otdr/trace/time_origin.h"
#include "sorfile/sor.h"

namespace otdr {

// A file that cannot be read or mapped. what() is one line for people
// ("cannot read PATH: FxdParams at byte 334: ..."); `readError` holds the
// reader's block, offset and message when the reader refused the bytes,
// and is empty when the file read but its trace could not be mapped (or
// the fault was not in a file's bytes).
struct FileError : std::runtime_error {
    explicit FileError(const std::string& message) : std::runtime_error(message) {}
    FileError(const std::string& message, std::optional<sor::ReadError> error)
        : std::runtime_error(message), readError(std::move(error)) {}

    std::optional<sor::ReadError> readError;
};

struct TraceFile {
    std::string path;
    sor::SorFile file;
    std::vector<sor::ReadNote> readNotes;  // blocks the reader kept as they stood, and why
    TimeOrigin origin;                     // where the file's event times count from, decided from the trace
    sor::MappedTrace trace;
};

// What a loaded file keeps of its trace's samples beside the record.
enum class Retention {
    // The trace's points stay in `file` and the file's own samples in
    // trace.fileLevels: the file can be written back and shown as it is.
    wholeFile,
    // Neither (sor::takeTrace): the points become the record's levels, so
    // a file in memory holds 6 bytes a sample. For callers that only
    // measure; the record, the events and every other block are the same.
    recordOnly,
};

// loadTraceFile: reads `path` and maps the file's first trace, its first
// sample placed by chooseTimeOrigin. Throws FileError.
TraceFile loadTraceFile(const std::string& path, Retention retention = Retention::wholeFile);

// loadTraceBytes: the same from a file's bytes held in memory, named `path`
// in errors.
TraceFile loadTraceBytes(const std::string& path, std::span<const std::uint8_t> bytes,
                         Retention retention = Retention::wholeFile);

}  // namespace otdr
