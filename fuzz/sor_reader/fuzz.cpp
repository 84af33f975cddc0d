// Fuzzing the trace-file reader: any bytes give a file or an error; a file read writes, re-reads and maps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "otdr/compare/file_comparison.h"
#include "otdr/trace/trace_file.h"
#include "sorfile/sor.h"

namespace {

// Names the property that failed, then aborts.
[[noreturn]] void failed(const char* property, int line) {
    std::fprintf(stderr, "sor_reader fuzz.cpp:%d: %s\n", line, property);
    std::abort();
}

#define require(condition) ((condition) ? (void)0 : failed(#condition, __LINE__))

// The re-read file, with the values the writer recomputes (block sizes,
// checksum) taken from the first read, must equal it.
void requireSameValues(const sor::SorFile& first, sor::SorFile again) {
    require(again.map.size() == first.map.size());
    for (std::size_t i = 0; i < again.map.size(); ++i) again.map[i].size = first.map[i].size;
        require(again == first);
}

// A file that maps is compared with its own table as otdrmeas events does:
// the origin chosen from its trace, every event measured, the link summed.
void requireComparable(std::span<const std::uint8_t> bytes) {
    otdr::TraceFile file;
    try {
        file = otdr::loadTraceBytes("fuzz", bytes);
    } catch (const otdr::FileError&) {
        return;
    }
    require(file.origin.score >= 0.0 && file.origin.score <= file.origin.evidentialEvents);
    const otdr::FileComparison comparison = otdr::compareFile(file, otdr::LineKind::leastSquares);
    require(comparison.events.size() == file.trace.events.size());
    const TraceRecord& record = *file.trace.get();
    for (const otdr::ComparedEvent& event : comparison.events)
        for (const std::int32_t marker : event.measured.markers)
            require(marker >= record.distStart && marker <= record.distEnd);
    const otdr::LinkSummary& link = comparison.link;
    require(!link.fibreEnd || *link.fibreEnd < comparison.events.size());
    require(link.orlFrom >= record.distStart && link.orlTo <= record.distEnd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const sor::ReadResult read = sor::readSor(bytes);
    if (!read.ok) {
        require(!read.error.block.empty() && !read.error.what.empty() && read.error.offset <= size);
        return 0;
    }
    // Every note names a block the reader kept as it stood, within the bytes.
    for (const sor::ReadNote& note : read.notes) {
        require(!note.block.empty() && !note.what.empty() && note.offset <= size);
        require(std::any_of(read.file.opaque.begin(), read.file.opaque.end(),
                            [&](const sor::OpaqueBlock& block) { return block.name == note.block; }));
    }
    const sor::WriteResult written = sor::writeSor(read.file);
    require(written.ok);
        // Unchanged, the bytes come back, the checksum as it was stored.
    require(std::equal(written.bytes.begin(), written.bytes.end(), bytes.begin(), bytes.end()));
    const sor::ReadResult again = sor::readSor(written.bytes);
    require(again.ok);
    requireSameValues(read.file, again.file);
    require(again.notes.size() == read.notes.size());
    for (std::size_t i = 0; i < again.notes.size(); ++i) require(again.notes[i].message() == read.notes[i].message());

    if (read.file.data)
        for (std::size_t trace = 0; trace < read.file.data->traces.size() && trace < 4; ++trace) {
            const sor::MapResult mapped = sor::mapTrace(read.file, trace);
            if (!mapped.ok) continue;
            const TraceRecord& record = *mapped.trace.get();
            require(record.sampleSpacing > 0 && record.distStart <= record.distEnd);
            require(mapped.trace.levels.size() == mapped.trace.linear.size());
            require(static_cast<std::int64_t>(mapped.trace.levels.size()) ==
                    (static_cast<std::int64_t>(record.distEnd) - record.distStart) / record.sampleSpacing + 1);
                        require(record.levels == mapped.trace.levels.data() && record.linear == mapped.trace.linear.data());
        }
    requireComparable(bytes);
    return 0;
}
