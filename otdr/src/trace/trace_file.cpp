// Reading and mapping a trace file.
#include "otdr/trace/trace_file.h"

namespace otdr {
namespace {

TraceFile mapped(const std::string& path, sor::ReadResult read, Retention retention) {
    if (!read.ok) throw FileError("cannot read " + path + ": " + read.error.message(), read.error);
    TimeOrigin origin = chooseTimeOrigin(read.file);
    sor::MapResult map = retention == Retention::recordOnly ? sor::takeTrace(read.file, 0, origin.firstSampleTime)
                                                            : sor::mapTrace(read.file, 0, origin.firstSampleTime);
    if (!map.ok) throw FileError("cannot measure " + path + ": " + map.error, std::nullopt);
    return {path, std::move(read.file), std::move(read.notes), std::move(origin), std::move(map.trace)};
}

}  // namespace

TraceFile loadTraceFile(const std::string& path, Retention retention) {
    return mapped(path, sor::readSorFile(path), retention);
}

TraceFile loadTraceBytes(const std::string& path, std::span<const std::uint8_t> bytes, Retention retention) {
    return mapped(path, sor::readSor(bytes), retention);
}

}  // namespace otdr
