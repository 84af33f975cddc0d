// A trace file read and mapped onto a record, or one clear error.
#pragma once

#include <stdexcept>
#include <string>

#include "sorfile/sor.h"

namespace otdrmeas {

// A file that cannot be read or mapped: one line on stderr, exit status 1.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TraceFile {
    std::string path;
    sor::SorFile file;
    sor::MappedTrace trace;
};

// Reads and maps the file's first trace; throws FileError.
TraceFile loadTraceFile(const std::string& path);

// The same from a file's bytes held in memory, named `path` in errors.
TraceFile loadTraceBytes(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace otdrmeas
