// One acquisition saved twice is one trace: its copies found by their samples.
// Assumes that two measurements never give the same samples to the last
// level unit (the noise differs): a shared folder's file saved again with
// hand-added events holds its original's samples exactly.
#include "trace_copies.h"

#include <algorithm>

#include "otdr/trace/positions.h"

namespace otdr::fibre {
namespace {

bool sameSamples(const TraceRecord& a, const TraceRecord& b) {
    if (a.distStart != b.distStart || a.sampleSpacing != b.sampleSpacing || a.distEnd != b.distEnd) return false;
    if (a.sampleSpacing <= 0) return false;
    const std::int64_t count = lastIndex(a) + 1;
    return std::equal(a.levels, a.levels + count, b.levels);
}

}  // namespace

std::vector<std::optional<std::size_t>> copiesAmong(std::span<const FibreTrace> traces,
                                                    std::span<const std::size_t> among) {
    std::vector<std::optional<std::size_t>> copyOf(among.size());
    for (std::size_t i = 0; i < among.size(); ++i)
        for (std::size_t j = 0; j < i && !copyOf[i]; ++j)
            if (!copyOf[j] && sameSamples(traces[among[i]].record(), traces[among[j]].record())) copyOf[i] = among[j];
    return copyOf;
}

}  // namespace otdr::fibre
