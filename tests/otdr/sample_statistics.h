// The figures of trace_statistics.h over the sample files of
// ../shared/sor-samples/: each file's noise past its table's fibre end, the
// correlation of its noise between its events, its reflections' rises.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "otdr/trace/positions.h"
#include "trace_statistics.h"

namespace tracestats {

struct SampleFigures {
    std::string name;
    std::int32_t pulseNs = 0;
    double pulseSamples = 0.0;
    std::optional<NoiseAfterEnd> noise;
    std::vector<double> correlations;  // one per stretch between events
    std::vector<double> rises;         // pulse lengths, one per unsaturated reflection
};

// Every sample file that loads, in name order; empty without the folder.
inline std::vector<SampleFigures> sampleFigures(const std::filesystem::path& folder) {
    std::vector<SampleFigures> out;
    if (!std::filesystem::is_directory(folder)) return out;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".sor") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        otdr::TraceFile file;
        try {
            file = otdr::loadTraceFile(path.string());
        } catch (const std::exception&) {
            continue;
        }
        const TraceRecord& record = *file.trace.get();
        if (record.sampleSpacing <= 0 || record.pulseWidth <= 0) continue;
        SampleFigures f;
        f.name = path.filename().string();
        f.pulseNs = record.pulseWidth;
        f.pulseSamples = record.pulseWidth * 10.0 / record.sampleSpacing;
        const auto pulse = static_cast<std::int64_t>(std::max(1.0, std::ceil(f.pulseSamples)));
        const std::int64_t count = otdr::lastIndex(record) + 1;
        std::int32_t highest = 0;
        for (std::int64_t j = 0; j < count; ++j) highest = std::max<std::int32_t>(highest, record.levels[j]);
        std::vector<std::int64_t> points;
        std::optional<std::int64_t> end;
        for (const sor::MappedEvent& e : file.trace.events) {
            const std::int64_t index = otdr::indexOfPosition(record, e.position);
            points.push_back(index);
            if (e.endOfFibre && !end) end = index;
            if (e.reflective)
                if (const auto rise = risePulses(record, count, index, f.pulseSamples, highest))
                    f.rises.push_back(*rise);
        }
        if (end) f.noise = noiseAfterEnd(record, count, *end, pulse);
        std::sort(points.begin(), points.end());
        const std::int64_t last = end.value_or(count - 1);
        for (std::size_t k = 0; k + 1 < points.size() && points[k + 1] <= last; ++k)
            if (const auto c =
                    noiseCorrelation(record, points[k] + 6 * pulse + 20, points[k + 1] - 3 * pulse - 5, pulse))
                f.correlations.push_back(*c);
        out.push_back(f);
    }
    return out;
}

}  // namespace tracestats
