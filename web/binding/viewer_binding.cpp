// The page's C surface over the trace-level library, compiled to WebAssembly.
//
// A file is opened from its bytes into a numbered trace; the page reads its
// samples through a typed-array view of the levels in WebAssembly memory and
// asks for every measurement by sample index. Results come back as JSON text
// whose keys are otdrmeas's field names and whose values are the record's
// integers (0.001 dB, 0.01 m, ...) and the library's doubles, unconverted,
// so that the page shows and exports exactly the library's numbers. A
// returned string stays valid until the next call of the same function.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "otdr/acceptance/fibre_acceptance.h"
#include "otdr/acceptance/limits.h"
#include "otdr/acceptance/trace_acceptance.h"
#include "otdr/analysis/event_analysis.h"
#include "otdr/analysis/fibre_span.h"
#include "otdr/analysis/trace_file_analysis.h"
#include "otdr/compare/analysis_comparison.h"
#include "otdr/compare/event_comparison.h"
#include "otdr/compare/file_comparison.h"
#include "otdr/fibre/fibre_links.h"
#include "otdr/fibre/mirrored_trace.h"
#include "otdr/measure/event_windows.h"
#include "otdr/measure/measurements.h"
#include "otdr/measure/no_value_reasons.h"
#include "otdr/trace/acquisition.h"
#include "otdr/trace/positions.h"
#include "otdr/trace/trace_file.h"

namespace {

using Json = nlohmann::ordered_json;

std::map<int, std::unique_ptr<otdr::TraceFile>> openTraces;
int lastId = 0;
std::string lastError;

const TraceRecord* recordOf(int id) {
    const auto found = openTraces.find(id);
    return found == openTraces.end() ? nullptr : found->second->trace.get();
}

otdr::LineKind lineKindOf(int twoPoint) { return twoPoint ? otdr::LineKind::twoPoint : otdr::LineKind::leastSquares; }

// A record integer, null for MEAS_NO_VALUE.
Json integer(std::int32_t raw) { return raw == MEAS_NO_VALUE ? Json() : Json(raw); }

Json optionalInteger(std::optional<std::int32_t> raw) { return raw ? Json(*raw) : Json(); }

// A double that the library may leave unmeasured (NaN): null then.
Json real(double value) { return value == value ? Json(value) : Json(); }

Json optionalReal(std::optional<double> value) { return value ? real(*value) : Json(); }

Json markerRow(const TraceRecord& record, const char* name, std::int32_t position) {
    return {{"marker", name}, {"position", position}, {"sample", otdr::indexOfPosition(record, position)}};
}

// The fitted line over samples from..to, by the library's own line rule.
Json lineSpan(const TraceRecord& record, otdr::LineKind line, double slope, double refLevel, std::int32_t nearPosition,
              std::int64_t from, std::int64_t to) {
    if (slope != slope || refLevel != refLevel) return Json();
    const std::int64_t nearIndex = otdr::indexOfPosition(record, nearPosition);
    return {{"from", from},
            {"to", to},
            {"from_level", otdr::lineLevelAt(line, slope, refLevel, nearIndex, from)},
            {"to_level", otdr::lineLevelAt(line, slope, refLevel, nearIndex, to)}};
}

const char* keep(std::string& slot, const Json& value) {
    slot = value.dump();
    return slot.c_str();
}

Json acquisitionJson(const otdr::TraceFile& file) {
    const otdr::Acquisition a = otdr::acquisitionOf(file);
    return {{"supplier", a.supplier},
            {"module", a.module},
            {"format_version", a.formatVersion},
            {"wavelength", a.wavelengthNm},
            {"pulse_width", a.pulseWidthNs},
            {"sample_spacing", a.sampleSpacingM},
            {"samples", a.samples},
            {"first_sample", a.firstSample},
            {"last_sample", a.lastSample},
            {"group_index", a.groupIndex},
            {"backscatter", a.backscatterDb},
            {"bsc_level", a.bscLevel},
            {"averages", a.averages},
            {"resampled", a.resampled ? "yes" : "no"}};
}

Json fileEventsJson(const otdr::TraceFile& file) {
    Json events = Json::array();
    const auto& raw = file.file.keyEvents;
    for (std::size_t k = 0; k < file.trace.events.size(); ++k) {
        const sor::MappedEvent& event = file.trace.events[k];
        const bool hasRaw = raw && k < raw->events.size();
        events.push_back({{"number", event.number},
                          {"position", event.position},
                          {"code", hasRaw ? raw->events[k].code : ""},
                          {"reflective", event.reflective},
                          {"saturated", event.saturated},
                          {"end", event.endOfFibre},
                          {"loss", optionalInteger(event.loss)},
                          {"reflectance", optionalInteger(event.reflectance)},
                          {"attenuation", hasRaw ? Json(raw->events[k].leadInAttenuation) : Json()}});
    }
    return events;
}

Json fileLinkJson(const sor::MappedTrace& t) {
    return {{"end_to_end_loss", optionalInteger(t.endToEndLoss)},
            {"end_to_end_from", t.endToEndMarkers[0]},
            {"end_to_end_to", t.endToEndMarkers[1]},
            {"orl", optionalInteger(t.orl)},
            {"orl_from", t.orl ? Json(t.orlMarkers[0]) : Json()},
            {"orl_to", t.orl ? Json(t.orlMarkers[1]) : Json()}};
}

Json sixMarkers(const TraceRecord& record, const otdr::EventMarkers& m) {
    static const char* const names[] = {"event", "line 1 start", "line 1 end", "line 2 start", "line 2 end", "peak"};
    Json rows = Json::array();
    for (std::size_t k = 0; k < m.size(); ++k) rows.push_back(markerRow(record, names[k], m[k]));
    return rows;
}

template <class Caveats>
Json caveatText(const Caveats& caveats) {
    std::string joined;
    for (const auto caveat : caveats) joined += (joined.empty() ? "" : "; ") + std::string(otdr::describe(caveat));
    return joined.empty() ? Json() : Json(joined);
}

Json optionalText(const std::optional<std::string>& value) { return value ? Json(*value) : Json(); }

Json comparedEventJson(const TraceRecord& record, const otdr::ComparedEvent& event) {
    const SpliceResult& r = event.measured.result;
    return {{"number", event.file.number},
            {"position", event.file.position},
            {"kind", otdr::kindName(event)},
            {"code", event.code},
            {"markers", otdr::markerSourceName(event, false)},
            {"marker_samples", sixMarkers(record, event.measured.markers)},
            {"splice_loss", optionalInteger(event.spliceLoss())},
            {"file_loss", optionalInteger(event.fileLoss())},
            {"loss_difference", optionalReal(event.lossDifferenceDb())},
            {"reflectance", optionalInteger(event.reflectance())},
            {"file_reflectance", optionalInteger(event.file.reflectance)},
            {"reflectance_difference", optionalReal(event.reflectanceDifferenceDb())},
            {"saturated", event.measuredSaturated() ? "yes" : "no"},
            {"file_saturated", event.file.saturated ? "yes" : "no"},
            {"loss_before", integer(r.lossBefore)},
            {"loss_after", integer(r.lossAfter)},
            {"attenuation_before", optionalInteger(event.attenuationBefore)},
            {"file_attenuation", event.fileAttenuation},
            {"loss_caveats", caveatText(event.lossCaveats)},
            {"reflectance_caveats", caveatText(event.reflectanceCaveats)},
            {"markers_fallback", optionalText(otdr::markerFallbackText(event))},
            {"pulse_reflectance", optionalInteger(event.pulseWidthReflectance)},
            {"pulse_reflectance_difference", optionalReal(event.pulseWidthReflectanceDifferenceDb())},
            {"file_reflectance_beside", optionalText(otdr::reflectanceBesideText(event))}};
}

Json linkJson(const otdr::LinkSummary& link) {
    const bool hasEnd = link.fibreEnd.has_value();
    const std::int32_t withoutEnd = hasEnd ? link.orlWithoutEnd.returnLoss : MEAS_NO_VALUE;
    return {{"end_to_end_loss", optionalInteger(link.endToEndLoss)},
            {"end_to_end_method", hasEnd ? Json(otdr::endToEndMethodName(link.endToEndMethod)) : Json()},
            {"end_to_end_from", hasEnd ? Json(link.endToEndFrom) : Json()},
            {"end_to_end_to", hasEnd ? Json(link.endToEndTo) : Json()},
            {"end_to_end_fault", link.endToEndFault ? Json(otdr::describe(*link.endToEndFault)) : Json()},
            {"rejected_end_to_end_loss", optionalInteger(link.rejectedEndToEndLoss)},
            {"file_end_to_end_loss", optionalInteger(link.fileEndToEndLoss)},
            {"end_to_end_difference", optionalReal(link.endToEndDifferenceDb())},
            {"events_and_lines_loss", optionalInteger(link.eventsAndLinesLoss)},
            {"events_and_lines_difference", optionalReal(link.eventsAndLinesDifferenceDb())},
            {"file_end_to_end_beside", optionalText(otdr::endToEndBesideText(link))},
            {"end_to_end_caveats", caveatText(link.endToEndCaveats)},
            {"two_point_loss", optionalInteger(link.twoPointLoss)},
            {"orl", integer(link.orl.returnLoss)},
            {"orl_from", link.orlFrom},
            {"orl_to", link.orlTo},
            {"orl_bound", optionalText(otdr::orlBoundText(link.orlIsBound, link.orl.returnLoss))},
            {"orl_saturated", link.orl.satState ? Json(link.orl.satState == 2 ? "yes" : "no") : Json()},
            {"end_saturated", hasEnd ? (link.endSaturated ? "yes" : "no") : "no fibre end: whole trace"},
            {"orl_without_end", integer(withoutEnd)},
            {"orl_without_end_to", withoutEnd != MEAS_NO_VALUE ? Json(link.orlWithoutEndTo) : Json()},
            {"orl_without_end_bound", optionalText(otdr::orlBoundText(link.orlWithoutEndIsBound, withoutEnd))},
            {"file_orl", optionalInteger(link.fileOrl)},
            {"orl_difference", optionalReal(link.orlDifferenceDb())},
            {"orl_without_end_difference", hasEnd ? optionalReal(link.orlWithoutEndDifferenceDb()) : Json()},
            {"file_orl_beside", optionalText(otdr::orlBesideText(link))},
            {"orl_caveats", caveatText(link.orlCaveats)}};
}

// An analysed event as otdrmeas analyse lists it, its echo's reflector by
// number, with the six markers it was measured at ("marker_samples").
Json analysedEventJson(const TraceRecord& record, const otdr::AnalysedEvent& e, std::size_t number) {
    return {{"number", number},
            {"sample", e.index},
            {"position", e.position},
            {"uncertainty", e.uncertainty},
            {"kind", otdr::analysedKindName(e.kind)},
            {"confidence", e.confidence},
            {"splice_loss", optionalInteger(e.spliceLoss)},
            {"reflectance", optionalInteger(e.reflectance)},
            {"saturated", e.saturated ? "yes" : "no"},
            {"attenuation_before", optionalInteger(e.attenuationBefore)},
            {"echo_of", e.echoOf ? Json(*e.echoOf + 1) : Json()},
            {"marker_samples", sixMarkers(record, e.measured.markers)}};
}

template <typename T>
Json optionalJson(const std::optional<T>& value) {
    return value ? Json(*value) : Json();
}

Json eventMatchJson(const otdr::EventMatch& m, const sor::MappedTrace& trace, const otdr::TraceAnalysis& analysis) {
    const sor::MappedEvent* file = m.fileEvent ? &trace.events[*m.fileEvent] : nullptr;
    const otdr::AnalysedEvent* found = m.analysedEvent ? &analysis.events[*m.analysedEvent] : nullptr;
    return {{"status", otdr::matchStatusName(m.status)},
            {"file_number", file ? Json(file->number) : Json()},
            {"file_position", file ? Json(file->position) : Json()},
            {"number", m.analysedEvent ? Json(*m.analysedEvent + 1) : Json()},
            {"position", found ? Json(found->position) : Json()},
            {"sample_difference", optionalJson(m.indexDifference)},
            {"position_difference", optionalJson(m.positionDifference)},
            {"loss_difference", optionalJson(m.lossDifference)},
            {"reflectance_difference", optionalJson(m.reflectanceDifference)}};
}

// The last viewerLink's traces and each member's samples on its group's
// axis, which the page views in place.
std::vector<otdr::FibreTrace> linkedTraces;
std::vector<otdr::AxisTrace> linkedAxes;
std::vector<otdr::FibreAnalysis> linkedFibres;  // its groups, for viewerGroupReport

Json directional(const std::optional<otdr::DirectionalEvent>& d, bool reflectance) {
    if (!d) return Json();
    return optionalInteger(reflectance ? d->reflectance : d->loss);
}

Json fibreGroupJson(const std::vector<int>& ids, const otdr::FibreAnalysis& a) {
    Json members = Json::array(), events = Json::array(), sections = Json::array(), links = Json::array();
    for (const otdr::GroupMember& m : a.group.members) {
        linkedAxes.push_back(otdr::traceOnAxis(linkedTraces[m.trace], m.alignment));
        const otdr::AxisTrace& axis = linkedAxes.back();
        members.push_back({{"id", ids[m.trace]},
                           {"direction", otdr::directionName(m.direction)},
                           {"wavelength", linkedTraces[m.trace].wavelengthNm},
                           {"mirrored", m.alignment.mirrored},
                           {"offset", m.alignment.offset},
                           {"axis", linkedAxes.size() - 1},
                           {"first_position", axis.firstPosition},
                           {"spacing", axis.spacing}});
    }
    for (std::size_t k = 0; k < a.events.size(); ++k) {
        const otdr::FibreEvent& e = a.events[k];
        for (std::size_t w = 0; w < e.wavelengths.size(); ++w) {
            const otdr::EventAtWavelength& at = e.wavelengths[w];
            const bool last = w + 1 == e.wavelengths.size() && w > 0;
            events.push_back({{"number", k + 1},
                              {"position", e.position},
                              {"kind", otdr::fibreEventKindName(e.kind)},
                              {"role", otdr::fibreRoleName(e.role)},
                              {"wavelength", at.wavelengthNm},
                              {"loss_ab", directional(at.ab, false)},
                              {"loss_ba", directional(at.ba, false)},
                              {"loss", optionalReal(at.lossDb)},
                              {"asymmetry", optionalReal(at.asymmetryDb)},
                              {"reflectance_ab", directional(at.ab, true)},
                              {"reflectance_ba", directional(at.ba, true)},
                              {"seen_from", otdr::seenFromName(at.seenFrom)},
                              {"loss_difference", last ? optionalReal(e.lossDifferenceDb) : Json()},
                              {"bend", e.bend ? "yes" : "no"}});
        }
    }
    for (const otdr::LinkAtWavelength& l : a.links)
        links.push_back({{"wavelength", l.wavelengthNm},
                         {"end_to_end_ab", optionalReal(l.endToEndAbDb)},
                         {"end_to_end_ba", optionalReal(l.endToEndBaDb)},
                         {"end_to_end", optionalReal(l.endToEndDb)},
                         {"orl_ab", optionalReal(l.orlAbDb)},
                         {"orl_ba", optionalReal(l.orlBaDb)},
                         {"length_ab", optionalReal(l.lengthAbM)},
                         {"length_ba", optionalReal(l.lengthBaM)},
                         {"length", optionalReal(l.lengthM)},
                         {"first_connector_loss", optionalReal(l.firstConnectorLossDb)},
                         {"last_connector_loss", optionalReal(l.lastConnectorLossDb)}});
    const auto connector = [](const otdr::EndFibre& f) { return f.connector ? Json(*f.connector + 1) : Json(); };
    return {{"members", members},
            {"events", events},
            {"link", links},
            {"fibres",
             {{"launch_connector", connector(a.launch)},
              {"launch", a.launch.why},
              {"receive_connector", connector(a.receive)},
              {"receive", a.receive.why}}},
            {"why", a.group.why}};
}

Json verdictJson(const otdr::Verdict& v) {
    return {{"quantity", v.quantity},
            {"value", optionalReal(v.value)},
            {"unit", v.unit},
            {"limit_field", v.field},
            {"bound", v.bound == otdr::Bound::atMost ? "max" : "min"},
            {"limit", optionalReal(v.limit)},
            {"origin", v.origin},
            {"verdict", otdr::outcomeName(v.outcome)},
            {"note", v.note.empty() ? Json() : Json(v.note)}};
}

Json verdictsJson(const std::vector<otdr::Verdict>& verdicts) {
    Json out = Json::array();
    for (const otdr::Verdict& v : verdicts) out.push_back(verdictJson(v));
    return out;
}

Json limitsJson(const otdr::Limits& limits) {
    Json entries = Json::array();
    for (const otdr::LimitEntry& e : otdr::limitEntries(limits))
        entries.push_back({{"field", e.field}, {"value", e.value}, {"unit", e.unit}, {"origin", e.origin}});
    return {{"name", limits.name}, {"source", limits.source}, {"layers", limits.layers}, {"entries", entries}};
}

// The fibre's header as otdrmeas report's "fibre" table names its fields.
Json fibreJson(const otdr::TraceAcceptance& a) {
    const otdr::FibreHeader& h = a.header;
    return {{"name", otdr::fibreName(h, a.path)},
            {"cable_id", h.cableId},
            {"fibre_id", h.fibreId},
            {"location_a", h.locationA},
            {"location_b", h.locationB},
            {"date", h.dateTime ? Json(otdr::formatDateTime(*h.dateTime)) : Json()},
            {"operator", h.operatorName},
            {"instrument", h.instrument},
            {"module", h.acquisition.module},
            {"wavelength", h.acquisition.wavelengthNm},
            {"pulse_width", h.acquisition.pulseWidthNs},
            {"range", optionalReal(h.rangeKm)},
            {"averages", h.acquisition.averages},
            {"averaging_time", optionalReal(h.averagingTimeS)},
            {"sample_spacing", h.acquisition.sampleSpacingM},
            {"events_from", a.analysed ? "analysis" : "file"}};
}

// The verdicts of each event, the sample on `record`'s trace; from both
// ends (bothEnds) each end's loss beside the average (loss_ab, loss_ba).
Json eventsJson(const otdr::LinkVerdicts& v, const TraceRecord& record, bool bothEnds) {
    Json events = Json::array();
    for (const otdr::EventVerdicts& e : v.events) {
        Json event{{"number", e.event.number},
                   {"position", e.event.position},
                   {"sample", otdr::indexOfPosition(record, e.event.position)},
                   {"role", otdr::eventRoleName(e.event.role)},
                   {"loss", optionalInteger(e.event.loss)}};
        if (bothEnds) {
            event["loss_ab"] = optionalInteger(e.event.lossAb);
            event["loss_ba"] = optionalInteger(e.event.lossBa);
        }
        event["loss_missing"] = e.event.lossMissing;
        event["reflectance"] = optionalInteger(e.event.reflectance);
        event["reflectance_missing"] = e.event.reflectanceMissing;
        event["verdicts"] = verdictsJson(e.verdicts);
        events.push_back(std::move(event));
    }
    return events;
}

Json sectionsJson(const otdr::LinkVerdicts& v) {
    Json sections = Json::array();
    for (const otdr::SectionVerdict& s : v.sections)
        sections.push_back({{"from", s.section.from},
                            {"to", s.section.to},
                            {"attenuation", optionalInteger(s.section.attenuation)},
                            {"verdict", verdictJson(s.verdict)}});
    return sections;
}

Json acceptanceJson(const otdr::TraceAcceptance& a, const TraceRecord& record) {
    const otdr::LinkVerdicts& v = a.verdicts;
    const Json events = eventsJson(v, record, false), sections = sectionsJson(v);
    return {{"file", a.path},
            {"fibre", fibreJson(a)},
            {"outcome", otdr::outcomeName(v.outcome)},
            {"passed", v.passed},
            {"failed", v.failed},
            {"not_judged", v.notJudged},
            {"events", events},
            {"sections", sections},
            {"link", verdictsJson(v.link)},
            {"worst", v.worst ? Json{{"event", v.worst->event}, {"verdict", v.worst->verdict}} : Json()}};
}

// One wavelength's verdicts of a fibre measured from both ends: its
// events as acceptanceJson's (the sample on the first member's trace),
// each end's loss beside the average (loss_ab, loss_ba).
Json groupVerdictsJson(const otdr::LinkVerdicts& v, const TraceRecord& first) {
    const Json events = eventsJson(v, first, true), sections = sectionsJson(v);
    return {{"wavelength", v.wavelengthNm},
            {"outcome", otdr::outcomeName(v.outcome)},
            {"passed", v.passed},
            {"failed", v.failed},
            {"not_judged", v.notJudged},
            {"events", events},
            {"sections", sections},
            {"link", verdictsJson(v.link)}};
}

}  // namespace

extern "C" {

// viewerOpen: reads and maps a trace file from `size` bytes at `bytes`,
// named `name` in messages. Returns the trace's id (> 0), or 0 when the
// file cannot be read or measured; viewerError then says why (for a file
// the reader refused: its block, byte offset and fault).
EMSCRIPTEN_KEEPALIVE int viewerOpen(const std::uint8_t* bytes, std::uint32_t size, const char* name) {
    try {
        auto file = std::make_unique<otdr::TraceFile>(otdr::loadTraceBytes(name, {bytes, size}));
        openTraces.emplace(++lastId, std::move(file));
        return lastId;
    } catch (const std::exception& error) {
        lastError = error.what();
        return 0;
    }
}

EMSCRIPTEN_KEEPALIVE const char* viewerError() { return lastError.c_str(); }

EMSCRIPTEN_KEEPALIVE void viewerClose(int id) { openTraces.erase(id); }

// viewerLevels: the trace's level samples (0.001 dB, larger is more power),
// viewerSampleCount of them; null and 0 for an unknown id.
EMSCRIPTEN_KEEPALIVE const std::uint16_t* viewerLevels(int id) {
    const TraceRecord* record = recordOf(id);
    return record ? record->levels : nullptr;
}

EMSCRIPTEN_KEEPALIVE std::int32_t viewerSampleCount(int id) {
    const TraceRecord* record = recordOf(id);
    return record ? static_cast<std::int32_t>(otdr::lastIndex(*record) + 1) : 0;
}

// viewerDescribe: {"record": the axis (dist_start, dist_end,
// sample_spacing in 0.01 m; samples; saturation_level or null),
// "acquisition", "origin", "events", "link": the file's own tables as
// otdrmeas info has them, "notes": the file's quirks}. Null for an unknown id.
EMSCRIPTEN_KEEPALIVE const char* viewerDescribe(int id) {
    static std::string slot;
    const auto found = openTraces.find(id);
    if (found == openTraces.end()) return nullptr;
    const otdr::TraceFile& file = *found->second;
    const TraceRecord& record = *found->second->trace.get();
    Json notes = Json::array();
    for (sor::Quirk quirk : file.trace.normalised.quirks) notes.push_back(sor::describe(quirk));
    const Json axis = {{"dist_start", record.distStart},
                       {"dist_end", record.distEnd},
                       {"sample_spacing", record.sampleSpacing},
                       {"samples", otdr::lastIndex(record) + 1},
                       {"saturation_level", optionalInteger(otdr::saturationLevel(record))}};
    const Json origin = {{"origin", file.origin.name},       {"first_sample_time", file.origin.firstSampleTime},
                         {"first_sample", record.distStart}, {"events_deciding", file.origin.evidentialEvents},
                         {"score", file.origin.score},       {"fits", file.origin.fitsText()}};
    return keep(slot, {{"file", file.path},
                       {"record", axis},
                       {"acquisition", acquisitionJson(file)},
                       {"origin", origin},
                       {"events", fileEventsJson(file)},
                       {"link", fileLinkJson(file.trace)},
                       {"notes", notes}});
}

// viewerCompare: every event of the file measured beside the instrument's
// values, and the link, as otdrmeas events: {"events": [...], "link":
// {...}}; each event also gives the six markers it was measured at
// ("marker_samples"). twoPoint selects the two-point line.
EMSCRIPTEN_KEEPALIVE const char* viewerCompare(int id, int twoPoint) {
    static std::string slot;
    const auto found = openTraces.find(id);
    if (found == openTraces.end()) return nullptr;
    const otdr::TraceFile& file = *found->second;
    const TraceRecord& record = *found->second->trace.get();
    const otdr::FileComparison comparison = otdr::compareFile(file, lineKindOf(twoPoint));
    Json events = Json::array();
    for (const otdr::ComparedEvent& event : comparison.events) events.push_back(comparedEventJson(record, event));
    return keep(slot, {{"events", events}, {"link", linkJson(comparison.link)}});
}

// viewerAnalyse: the automatic event analysis at the file's own
// thresholds, beside its table, as otdrmeas analyse: {"analysis": the
// detected events, each with the six markers it was measured at
// ("marker_samples"), "comparison": the file's events matched with them
// (empty when the file has no table), "counts": found,
// found_within_2_samples, missed, below_thresholds, added_by_hand, extra,
// "link": the link summary over the detected events, "settings": noise
// (dB), thresholds (text)}. Null for an unknown id.
EMSCRIPTEN_KEEPALIVE const char* viewerAnalyse(int id) {
    static std::string slot;
    const auto found = openTraces.find(id);
    if (found == openTraces.end()) return nullptr;
    const otdr::TraceFile& file = *found->second;
    const TraceRecord& record = *file.trace.get();
    const otdr::FileAnalysis analysed = otdr::analyseFile(file, otdr::fileThresholds(file.file));
    const otdr::TraceAnalysis& analysis = analysed.analysis;
    const otdr::AnalysisComparison& c = analysed.comparison;
    Json events = Json::array(), matches = Json::array();
    for (std::size_t k = 0; k < analysis.events.size(); ++k)
        events.push_back(analysedEventJson(record, analysis.events[k], k + 1));
    for (const otdr::EventMatch& m : c.matches) matches.push_back(eventMatchJson(m, file.trace, analysis));
    return keep(slot,
                {{"analysis", events},
                 {"comparison", matches},
                 {"counts",
                  {{"found", c.found},
                   {"found_within_2_samples", c.foundWithinTwoSamples},
                   {"missed", c.missed},
                   {"below_thresholds", c.belowThresholds},
                   {"added_by_hand", c.addedByHand},
                   {"extra", c.extra}}},
                 {"link", linkJson(analysis.link)},
                 {"settings",
                  {{"noise", analysis.noiseLevelDb}, {"thresholds", otdr::describeThresholds(analysis.thresholds)}}}});
}

// viewerFibreSpan: where the fibre lies, for the first markers and view:
// {"launch_end": marker A's sample (the end of the launch's dead zone),
// "end_foot": marker B's (the fibre end's foot), "source": where the end
// came from ("file's event table", "analysis", "no fibre end"),
// "view_from", "view_to": the samples to show}. Null for an unknown id.
EMSCRIPTEN_KEEPALIVE const char* viewerFibreSpan(int id) {
    static std::string slot;
    const auto found = openTraces.find(id);
    if (found == openTraces.end()) return nullptr;
    const otdr::FibreSpan span = otdr::fibreSpan(*found->second);
    return keep(slot, {{"launch_end", span.launchEnd},
                       {"end_foot", span.endFoot},
                       {"source", otdr::fibreEndSourceName(span.source)},
                       {"view_from", span.viewFrom},
                       {"view_to", span.viewTo}});
}

// viewerSection: markers A and B at two sample indices, the nearer first:
// {"markers", "section" (MeasLossTORL: distance, loss, loss_per_km,
// return_loss, saturation state 0/1/2, slope in level units per sample,
// ref_level), "return_loss" (MeasTotalReturnLoss: return_loss,
// saturation), "reasons" for each absent value, "line": the fitted line's
// ends or null}. Null for an unknown id.
EMSCRIPTEN_KEEPALIVE const char* viewerSection(int id, std::int32_t indexA, std::int32_t indexB, int twoPoint) {
    static std::string slot;
    const TraceRecord* record = recordOf(id);
    if (!record) return nullptr;
    const otdr::LineKind line = lineKindOf(twoPoint);
    const std::int32_t a = otdr::positionOfIndex(*record, indexA), b = otdr::positionOfIndex(*record, indexB);
    const std::int32_t near = std::min(a, b), far = std::max(a, b);
    const otdr::SectionMeasurement section = otdr::measureSection(*record, near, far, line);
    const otdr::ReturnLossMeasurement orl = otdr::measureReturnLoss(*record, near, far);
    const otdr::SectionReasons reasons = otdr::sectionReasons(*record, section);
    const LossResult& r = section.result;
    return keep(slot, {{"markers", {markerRow(*record, "near", near), markerRow(*record, "far", far)}},
                       {"section",
                        {{"distance", r.distance},
                         {"loss", integer(r.loss)},
                         {"loss_per_km", integer(r.lossPerKm)},
                         {"return_loss", integer(r.returnLoss)},
                         {"saturation", r.satState},
                         {"slope", real(r.slope)},
                         {"ref_level", real(r.refLevel)}}},
                       {"return_loss", {{"return_loss", integer(orl.returnLoss)}, {"saturation", orl.satState}}},
                       {"reasons",
                        {{"loss", reasons.loss},
                         {"loss_per_km", reasons.lossPerKm},
                         {"section_return_loss", reasons.returnLoss},
                         {"return_loss", otdr::returnLossReason(*record, near, far, orl)}}},
                       {"line", lineSpan(*record, line, r.slope, r.refLevel, near, otdr::indexOfPosition(*record, near),
                                         otdr::indexOfPosition(*record, far))}});
}

// viewerEvent: the event measurement at six sample indices (event, line 1
// start and end, line 2 start and end, peak): {"markers", "event"
// (splice_loss, reflectance, saturated 0/1, peak_height, loss_before,
// loss_after, slope_before, slope_after in level units per sample),
// "reasons", "lines": line 1 drawn on to the event and line 2 from it, each
// null when unmeasured}. Null for an unknown id.
EMSCRIPTEN_KEEPALIVE const char* viewerEvent(int id, std::int32_t event, std::int32_t line1Start, std::int32_t line1End,
                                             std::int32_t line2Start, std::int32_t line2End, std::int32_t peak,
                                             int twoPoint) {
    static std::string slot;
    const TraceRecord* record = recordOf(id);
    if (!record) return nullptr;
    const otdr::LineKind line = lineKindOf(twoPoint);
    const auto at = [&](std::int32_t index) { return otdr::positionOfIndex(*record, index); };
    const otdr::EventMarkers markers{at(event), at(line1Start), at(line1End), at(line2Start), at(line2End), at(peak)};
    const otdr::EventMeasurement measured = otdr::measureEvent(*record, markers, line);
    const otdr::EventReasons reasons = otdr::eventReasons(*record, measured);
    const SpliceResult& r = measured.result;
    const auto index = [&](std::int32_t position) { return otdr::indexOfPosition(*record, position); };
    const std::int64_t eventIndex = index(markers[0]);
    return keep(slot, {{"markers", sixMarkers(*record, markers)},
                       {"event",
                        {{"splice_loss", integer(r.spliceLoss)},
                         {"reflectance", integer(r.reflectance)},
                         {"saturated", r.saturated},
                         {"peak_height", integer(r.peakHeight)},
                         {"loss_before", integer(r.lossBefore)},
                         {"loss_after", integer(r.lossAfter)},
                         {"slope_before", real(r.slopeBefore)},
                         {"slope_after", real(r.slopeAfter)}}},
                       {"reasons",
                        {{"splice_loss", reasons.spliceLoss},
                         {"reflectance", reasons.reflectance},
                         {"peak_height", reasons.peakHeight},
                         {"loss_before", reasons.lossBefore},
                         {"loss_after", reasons.lossAfter}}},
                       {"lines",
                        {lineSpan(*record, line, r.slopeBefore, r.refLevelBefore, markers[1], index(markers[1]),
                                  std::max(index(markers[2]), eventIndex)),
                         lineSpan(*record, line, r.slopeAfter, r.refLevelAfter, markers[3],
                                  std::min(index(markers[3]), eventIndex), index(markers[4]))}}});
}

// viewerPlaceEventMarkers: the six sample indices at which the window rule
// of otdrmeas events measures an event at sample `index`, between the
// file's nearest events either side (or the trace's ends). Null for an
// unknown id.
EMSCRIPTEN_KEEPALIVE const char* viewerPlaceEventMarkers(int id, std::int32_t index) {
    static std::string slot;
    const auto found = openTraces.find(id);
    if (found == openTraces.end()) return nullptr;
    const TraceRecord& record = *found->second->trace.get();
    const std::int32_t event = otdr::positionOfIndex(record, index);
    std::int32_t previous = record.distStart, next = record.distEnd;
    for (const sor::MappedEvent& other : found->second->trace.events) {
        if (other.position < event) previous = std::max(previous, other.position);
        if (other.position > event) next = std::min(next, other.position);
    }
    Json indices = Json::array();
    for (std::int32_t position : otdr::placeEventMarkers(record, event, previous, next))
        indices.push_back(otdr::indexOfPosition(record, position));
    return keep(slot, indices);
}

// viewerLink: the open traces `ids` (count of them) grouped into fibres by
// their evidence and each group analysed, as otdrmeas link: {"groups":
// [{"members": [{id, direction, wavelength, mirrored, offset (0.01 m: the
// trace's positions onto the group's axis), axis (for viewerAxisLevels),
// first_position, spacing (0.01 m: the member's samples on the group's
// axis, the far end's mirrored)}], "events": one per event and wavelength
// (position 0.01 m; loss_ab, loss_ba in level units, reflectance_ab,
// reflectance_ba as dB10 magnitudes; loss, asymmetry, loss_difference in
// dB; seen_from; bend "yes"/"no"), "link": per wavelength, in dB and m,
// "fibres", "why"}], "alone": [{id, why}]}. An unknown id is left out.
EMSCRIPTEN_KEEPALIVE const char* viewerLink(const std::int32_t* ids, std::int32_t count) {
    static std::string slot;
    linkedTraces.clear();
    linkedAxes.clear();
    linkedFibres.clear();
    std::vector<int> linkedIds;
    for (std::int32_t k = 0; k < count; ++k) {
        const auto found = openTraces.find(ids[k]);
        if (found == openTraces.end()) continue;
        linkedTraces.push_back(otdr::fibreTraceOf(*found->second, false));
        linkedIds.push_back(ids[k]);
    }
    otdr::FibreLinks links = otdr::linkTraces(linkedTraces, {}, {});
    Json groups = Json::array(), alone = Json::array();
    for (const otdr::FibreAnalysis& fibre : links.fibres) groups.push_back(fibreGroupJson(linkedIds, fibre));
    linkedFibres = std::move(links.fibres);
    for (const otdr::LoneTrace& lone : links.alone) alone.push_back({{"id", linkedIds[lone.trace]}, {"why", lone.why}});
    return keep(slot, {{"groups", groups}, {"alone", alone}});
}

// viewerAxisLevels: the samples of viewerLink's member `axis` in the order
// of its group's axis, viewerAxisCount of them; null and 0 for none.
EMSCRIPTEN_KEEPALIVE const std::uint16_t* viewerAxisLevels(std::int32_t axis) {
    const auto k = static_cast<std::size_t>(axis);
    return axis >= 0 && k < linkedAxes.size() ? linkedAxes[k].levels.data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE std::int32_t viewerAxisCount(std::int32_t axis) {
    const auto k = static_cast<std::size_t>(axis);
    return axis >= 0 && k < linkedAxes.size() ? static_cast<std::int32_t>(linkedAxes[k].levels.size()) : 0;
}

// viewerGroupReport: group `group` of the last viewerLink judged from
// both ends at each wavelength (otdrmeas report --link's verdicts) against
// a preset's limits, or a limits file's text (named `name` in its
// errors): {"limits" (as viewerReport's), "group": {"files" (joined by
// " + "), "fibre" (the first member's header, as viewerReport's),
// "launch", "receive" (how the launch and receive fibres were decided),
// "outcome", "passed", "failed", "not_judged", "wavelengths": [{wavelength,
// outcome, counts, "events" (viewerReport's, each with loss_ab and
// loss_ba, its sample on the first member's trace), "sections",
// "link"}]}}; {"error"} for limits that cannot be used or a group
// viewerLink did not make.
EMSCRIPTEN_KEEPALIVE const char* viewerGroupReport(std::int32_t group, const char* preset, const char* text,
                                                   const char* name) {
    static std::string slot;
    otdr::Limits limits;
    try {
        limits = *text ? otdr::readLimitsText(text, name) : otdr::presetLimits(preset);
    } catch (const otdr::LimitsError& error) {
        return keep(slot, {{"error", error.what()}});
    }
    if (group < 0 || static_cast<std::size_t>(group) >= linkedFibres.size())
        return keep(slot, {{"error", "no such group: link the open traces first"}});
    const otdr::FibreAnalysis& fibre = linkedFibres[static_cast<std::size_t>(group)];
    const otdr::FibreAcceptance accepted = otdr::acceptFibre(linkedTraces, fibre, limits);
    const otdr::FibreTrace& first = linkedTraces[fibre.group.members.front().trace];
    otdr::TraceAcceptance header;  // the first member's, for fibreJson
    header.path = first.path;
    header.header = accepted.header;
    header.analysed = first.source == otdr::EventsFrom::analysis;
    std::string files;
    for (const std::string& path : accepted.paths) files += (files.empty() ? "" : " + ") + path;
    Json wavelengths = Json::array();
    for (const otdr::LinkVerdicts& v : accepted.verdicts) wavelengths.push_back(groupVerdictsJson(v, first.record()));
    return keep(slot, {{"limits", limitsJson(limits)},
                       {"group",
                        {{"files", files},
                         {"fibre", fibreJson(header)},
                         {"launch", fibre.launch.why},
                         {"receive", fibre.receive.why},
                         {"outcome", otdr::outcomeName(accepted.outcome)},
                         {"passed", accepted.passed},
                         {"failed", accepted.failed},
                         {"not_judged", accepted.notJudged},
                         {"wavelengths", wavelengths}}}});
}

// viewerPresets: the names of the limits' presets, ["iec-14763-3", ...].
EMSCRIPTEN_KEEPALIVE const char* viewerPresets() {
    static std::string slot;
    return keep(slot, otdr::presetNames());
}

// viewerReport: the traces `ids[0..count)` judged, each at its table's
// events (the analysis's for a file without one), against a preset's
// limits, or against a limits file's text (named `name` in its errors)
// where `text` is not empty, and summed, as otdrmeas report does:
// {"limits": name, source, layers, entries (field, value, unit, origin);
// "fibres": each trace's {"file", "fibre" (the header, otdrmeas report's
// fields), "outcome", "passed", "failed", "not_judged", "events" (number,
// position, sample, role, loss and reflectance in the record's integers,
// and their verdicts, otdrmeas's verdicts fields), "sections", "link",
// "worst" (indices into events and its verdicts, or null)}; "summary":
// otdrmeas report's summary fields}; {"error": one line with the file's
// line and field} for limits that cannot be used. An unknown id is left
// out.
EMSCRIPTEN_KEEPALIVE const char* viewerReport(const std::int32_t* ids, std::int32_t count, const char* preset,
                                              const char* text, const char* name) {
    static std::string slot;
    otdr::Limits limits;
    try {
        limits = *text ? otdr::readLimitsText(text, name) : otdr::presetLimits(preset);
    } catch (const otdr::LimitsError& error) {
        return keep(slot, {{"error", error.what()}});
    }
    Json fibres = Json::array();
    std::vector<otdr::FibreSummary> rows;
    for (std::int32_t k = 0; k < count; ++k) {
        const auto found = openTraces.find(ids[k]);
        if (found == openTraces.end()) continue;
        const otdr::TraceFile& file = *found->second;
        const otdr::TraceAcceptance accepted = otdr::acceptTrace(file, limits);
        fibres.push_back(acceptanceJson(accepted, *file.trace.get()));
        rows.push_back(
            otdr::fibreSummary(accepted.path, otdr::fibreName(accepted.header, accepted.path), accepted.verdicts));
    }
    const otdr::CableSummary s = otdr::summariseCable(std::move(rows));
    Json summaryRows = Json::array();
    for (const otdr::FibreSummary& row : s.rows) {
        Json worst;
        if (row.worstEvent && row.worstVerdict)
            worst = {{"number", row.worstEvent->number},
                     {"position", row.worstEvent->position},
                     {"role", otdr::eventRoleName(row.worstEvent->role)},
                     {"verdict", verdictJson(*row.worstVerdict)}};
        summaryRows.push_back({{"file", row.path},
                               {"fibre", row.name},
                               {"wavelength", row.wavelengthNm},
                               {"outcome", otdr::outcomeName(row.outcome)},
                               {"passed", row.passed},
                               {"failed", row.failed},
                               {"not_judged", row.notJudged},
                               {"worst", worst}});
    }
    return keep(slot, {{"limits", limitsJson(limits)},
                       {"fibres", fibres},
                       {"summary",
                        {{"fibres", s.fibres},
                         {"passed", s.passed},
                         {"failed", s.failed},
                         {"not_judged", s.notJudged},
                         {"events", s.events},
                         {"verdicts_passed", s.verdictsPassed},
                         {"verdicts_failed", s.verdictsFailed},
                         {"verdicts_not_judged", s.verdictsNotJudged},
                         {"rows", summaryRows}}}});
}

}  // extern "C"
