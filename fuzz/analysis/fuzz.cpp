// The event analysis on any trace record and any thresholds: no fault, the
// events in position order on the trace's samples, every value within the
// range event_analysis.h documents, every loss and reflectance the
// library's own at the reported markers, and the same analysis twice.
//
// Input: spliceLoss reflectance endOfFibre (int32 each), a noise floor
// flag (uint8, odd: the floor follows) and its level (int32), the line
// (uint8, odd: two-point), then the trace (trace_case.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "entry_point_results.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "otdr/analysis/event_analysis.h"
#include "otdr/trace/positions.h"
#include "trace_case.h"

namespace {

using otdr::AnalysedEvent;
using otdr::AnalysedKind;
using otdr::TraceAnalysis;

bool sameEvent(const AnalysedEvent& a, const AnalysedEvent& b) {
    return a.kind == b.kind && a.index == b.index && a.position == b.position && a.uncertainty == b.uncertainty &&
           meastest::sameBits(a.confidence, b.confidence) && a.measured.markers == b.measured.markers &&
           a.spliceLoss == b.spliceLoss && a.reflectance == b.reflectance && a.saturated == b.saturated &&
           a.attenuationBefore == b.attenuationBefore && a.echoOf == b.echoOf;
}

void checkEvent(const TraceRecord& record, otdr::LineKind line, const TraceAnalysis& analysis, std::size_t k) {
    const AnalysedEvent& e = analysis.events[k];
    FUZZ_CHECK(e.index >= 0 && e.index <= otdr::lastIndex(record));
    FUZZ_CHECK(k == 0 || e.index > analysis.events[k - 1].index);
    FUZZ_CHECK(e.position == std::min(otdr::positionOfIndex(record, e.index), record.distEnd));
    FUZZ_CHECK(e.measured.markers[0] == e.position);
    for (const std::int32_t marker : e.measured.markers)
        FUZZ_CHECK(marker >= record.distStart && marker <= record.distEnd);
    FUZZ_CHECK(e.uncertainty >= 0);
    FUZZ_CHECK(std::isfinite(e.confidence) && e.confidence >= 0.0);
    const otdr::EventMeasurement again = otdr::measureEvent(record, e.measured.markers, line);
    if (e.spliceLoss) FUZZ_CHECK(*e.spliceLoss == again.result.spliceLoss);
    if (e.reflectance) FUZZ_CHECK(*e.reflectance == again.result.reflectance);
    FUZZ_CHECK(e.saturated == (again.result.saturated != 0));
    const bool atOrPastEnd = e.kind == AnalysedKind::fibreEnd || e.kind == AnalysedKind::pastEnd;
    if (atOrPastEnd || e.kind == AnalysedKind::echo) FUZZ_CHECK(!e.spliceLoss);
    FUZZ_CHECK(e.echoOf.has_value() == (e.kind == AnalysedKind::echo));
    if (e.echoOf) FUZZ_CHECK(*e.echoOf < k);
    // Past the fibre end only reflections past the end and echoes; before
    // it, none past the end.
    const bool pastEnd = analysis.fibreEnd && k > *analysis.fibreEnd;
    if (pastEnd) FUZZ_CHECK(e.kind == AnalysedKind::pastEnd || e.kind == AnalysedKind::echo);
    if (!pastEnd) FUZZ_CHECK(e.kind != AnalysedKind::pastEnd);
    FUZZ_CHECK((e.kind == AnalysedKind::fibreEnd) == (analysis.fibreEnd == k));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    measfuzz::FuzzInput in(data, size);
    otdr::AnalysisThresholds thresholds;
    thresholds.spliceLoss = in.take<std::int32_t>();
    thresholds.reflectance = in.take<std::int32_t>();
    thresholds.endOfFibre = in.take<std::int32_t>();
    const bool hasFloor = (in.take<std::uint8_t>() & 1u) != 0;
    const auto floorLevel = in.take<std::int32_t>();
    const std::optional<std::int32_t> noiseFloor = hasFloor ? std::optional(floorLevel) : std::nullopt;
    const otdr::LineKind line =
        (in.take<std::uint8_t>() & 1u) != 0 ? otdr::LineKind::twoPoint : otdr::LineKind::leastSquares;
    const measfuzz::DecodedTrace trace(in);
    const TraceRecord& record = *trace.get();

    const TraceAnalysis analysis = otdr::analyseTrace(record, thresholds, noiseFloor, line);
    FUZZ_CHECK(analysis.thresholds.spliceLoss == std::max(thresholds.spliceLoss, 1));
    FUZZ_CHECK(analysis.thresholds.reflectance == std::max(thresholds.reflectance, 1));
    FUZZ_CHECK(analysis.thresholds.endOfFibre == std::max(thresholds.endOfFibre, 1));
    FUZZ_CHECK(std::isfinite(analysis.noiseLevelDb) && analysis.noiseLevelDb >= 0.0);
    if (analysis.fibreEnd) FUZZ_CHECK(*analysis.fibreEnd < analysis.events.size());
    for (std::size_t k = 0; k < analysis.events.size(); ++k) checkEvent(record, line, analysis, k);

    const TraceAnalysis again = otdr::analyseTrace(record, thresholds, noiseFloor, line);
    FUZZ_CHECK(again.events.size() == analysis.events.size());
    for (std::size_t k = 0; k < analysis.events.size(); ++k) FUZZ_CHECK(sameEvent(analysis.events[k], again.events[k]));
    FUZZ_CHECK(again.fibreEnd == analysis.fibreEnd);
    FUZZ_CHECK(again.link.endToEndLoss == analysis.link.endToEndLoss);
    FUZZ_CHECK(again.link.orl.returnLoss == analysis.link.orl.returnLoss);
    return 0;
}
