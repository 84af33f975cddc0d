// One file's events and link set beside the instrument's values.
#include "otdr/compare/file_comparison.h"

#include <cmath>

namespace otdr {
namespace {

void keepLargest(std::optional<double>& largest, std::optional<double> value) {
    if (value && (!largest || std::abs(*value) > std::abs(*largest))) largest = *value;
}

}  // namespace

FileComparison compareFile(const TraceFile& file, LineKind line) {
    FileComparison comparison;
    comparison.events = compareEvents(file.file, file.trace, line, !file.origin.contradicted());
    comparison.link = summariseLink(file, comparison.events);
    for (const ComparedEvent& event : comparison.events) {
        if (event.pastEnd) continue;
        keepLargest(comparison.largestLossDifferenceDb, event.lossDifferenceDb());
        if (!event.file.saturated && !event.measuredSaturated())
            keepLargest(comparison.largestReflectanceDifferenceDb, event.reflectanceDifferenceDb());
    }
    return comparison;
}

}  // namespace otdr
