// The extension measqelm._measqelm: a thin binding over the public headers, the file layer and the trace-level library.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "measqelm.h"
#include "otdr/acceptance/limits.h"
#include "otdr/acceptance/trace_acceptance.h"
#include "otdr/analysis/event_analysis.h"
#include "otdr/analysis/fibre_span.h"
#include "otdr/analysis/trace_file_analysis.h"
#include "otdr/compare/analysis_comparison.h"
#include "otdr/compare/analysis_scorecard.h"
#include "otdr/compare/event_comparison.h"
#include "otdr/compare/file_comparison.h"
#include "otdr/fibre/fibre_links.h"
#include "otdr/fibre/fibre_trace.h"
#include "otdr/measure/link_summary.h"
#include "otdr/measure/measurements.h"
#include "otdr/measure/saturation_summary.h"
#include "otdr/simulate/fibre_link.h"
#include "otdr/report/cable_report.h"
#include "otdr/report/pdf_report.h"
#include "otdr/simulate/simulated_file.h"
#include "otdr/simulate/simulator.h"
#include "otdr/trace/acquisition.h"
#include "otdr/trace/positions.h"
#include "otdr/trace/trace_file.h"
#include "sorfile/sor.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// A record and whatever keeps its sample arrays alive: the numpy arrays it
// was built from, or the trace file it was mapped from. `samples` is the
// length of both arrays, so that every call can check the caller's
// obligation that they reach the index of distEnd.
struct Record {
    TraceRecord record{};
    py::object owner;
    std::size_t samples = 0;
};

// The library reads levels and linear up to the index of distEnd; a record
// whose arrays stop short is refused here rather than read out of bounds.
// With a spacing of 0 or below every call returns before reading a sample.
const TraceRecord& checked(const Record& r) {
    if (r.record.sampleSpacing > 0 && otdr::lastIndex(r.record) >= static_cast<std::int64_t>(r.samples))
        throw py::value_error("the record's arrays hold " + std::to_string(r.samples) +
                              " samples, fewer than distStart..distEnd spans (" +
                              std::to_string(otdr::lastIndex(r.record) + 1) + ")");
    return r.record;
}

otdr::LineKind lineOf(bool twoPoint) { return twoPoint ? otdr::LineKind::twoPoint : otdr::LineKind::leastSquares; }

py::object optionalInt(std::optional<std::int32_t> value) { return value ? py::object(py::int_(*value)) : py::none(); }

py::object optionalFloat(std::optional<double> value) { return value ? py::object(py::float_(*value)) : py::none(); }

py::object optionalStr(const std::optional<std::string>& value) {
    return value ? py::object(py::str(*value)) : py::none();
}

// A read-only numpy view of `count` elements at `data`, keeping `owner` alive.
template <typename T>
py::array readOnlyView(const T* data, std::size_t count, const py::object& owner) {
    py::array_t<T> view({count}, {sizeof(T)}, data, owner);
    view.attr("setflags")("write"_a = false);
    return view;
}

// The reader's refusal as measqelm.SorError, with its block, offset and
// message as attributes (None when the file read but could not be mapped).
void raiseSorError(const py::object& type, const otdr::FileError& error) {
    py::object instance = type(error.what());
    instance.attr("block") = error.readError ? py::object(py::str(error.readError->block)) : py::none();
    instance.attr("offset") = error.readError ? py::object(py::int_(error.readError->offset)) : py::none();
    instance.attr("message") = error.readError ? py::object(py::str(error.readError->what)) : py::none();
    PyErr_SetObject(type.ptr(), instance.ptr());
}

otdr::TraceFile readFile(const std::string& path) {
    py::gil_scoped_release release;
    return otdr::loadTraceFile(path);
}

otdr::TraceFile readBytes(const py::bytes& data, const std::string& name) {
    // bytes are immutable and held by the caller for the whole call.
    const std::string_view view(data);
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(view.data()), view.size());
    py::gil_scoped_release release;
    return otdr::loadTraceBytes(name, bytes);
}

Record recordOfFile(const py::object& self) {
    const auto& file = self.cast<const otdr::TraceFile&>();
    return {*file.trace.get(), self, file.trace.levels.size()};
}

py::array positionsOfFile(const otdr::TraceFile& file) {
    py::array_t<std::int32_t> positions(static_cast<py::ssize_t>(file.trace.levels.size()));
    std::int32_t* out = positions.mutable_data();
    py::gil_scoped_release release;
    for (std::size_t i = 0; i < file.trace.levels.size(); ++i)
        out[i] = file.trace.positionOf(static_cast<std::int64_t>(i));
    return positions;
}

py::list quirksOfFile(const otdr::TraceFile& file) {
    py::list quirks;
    for (sor::Quirk quirk : file.trace.normalised.quirks) quirks.append(sor::describe(quirk));
    return quirks;
}

py::list readNotesOfFile(const otdr::TraceFile& file) {
    py::list notes;
    for (const sor::ReadNote& note : file.readNotes) notes.append(note.message());
    return notes;
}

py::dict mappedEvent(const sor::MappedEvent& event) {
    return py::dict("number"_a = event.number, "position"_a = event.position, "index"_a = event.index,
                    "loss"_a = optionalInt(event.loss), "reflectance"_a = optionalInt(event.reflectance),
                    "reflective"_a = event.reflective, "saturated"_a = event.saturated,
                    "end_of_fibre"_a = event.endOfFibre);
}

// The file's own event table: each mapped event with its code and lead-in
// attenuation as the file writes them.
py::list fileEvents(const otdr::TraceFile& file) {
    py::list events;
    const auto& raw = file.file.keyEvents;
    for (std::size_t k = 0; k < file.trace.events.size(); ++k) {
        py::dict event = mappedEvent(file.trace.events[k]);
        const bool hasRaw = raw && k < raw->events.size();
        event["code"] = hasRaw ? py::object(py::str(raw->events[k].code)) : py::none();
        event["lead_in_attenuation"] = hasRaw ? py::object(py::int_(raw->events[k].leadInAttenuation)) : py::none();
        events.append(event);
    }
    return events;
}

py::dict fileLink(const otdr::TraceFile& file) {
    const sor::MappedTrace& t = file.trace;
    return py::dict("end_to_end_loss"_a = optionalInt(t.endToEndLoss), "end_to_end_markers"_a = t.endToEndMarkers,
                    "orl"_a = optionalInt(t.orl), "orl_markers"_a = t.orlMarkers);
}

py::dict acquisition(const otdr::TraceFile& file) {
    const otdr::Acquisition a = otdr::acquisitionOf(file);
    return py::dict("supplier"_a = a.supplier, "module"_a = a.module, "format_version"_a = a.formatVersion,
                    "wavelength_nm"_a = a.wavelengthNm, "pulse_width_ns"_a = a.pulseWidthNs,
                    "sample_spacing_m"_a = a.sampleSpacingM, "samples"_a = a.samples, "first_sample"_a = a.firstSample,
                    "last_sample"_a = a.lastSample, "group_index"_a = a.groupIndex,
                    "backscatter_db"_a = a.backscatterDb, "bsc_level"_a = a.bscLevel, "averages"_a = a.averages,
                    "resampled"_a = a.resampled, "noise_floor"_a = optionalInt(file.trace.noiseFloor));
}

// Where the file's event times count from, chosen from the trace.
py::dict originOf(const otdr::TraceFile& file) {
    const otdr::TimeOrigin& origin = file.origin;
    return py::dict("name"_a = origin.name, "first_sample_time"_a = origin.firstSampleTime,
                    "evidential_events"_a = origin.evidentialEvents, "score"_a = origin.score, "fits"_a = origin.fits,
                    "fits_text"_a = origin.fitsText(), "explanation"_a = origin.explanation());
}

template <class Caveats>
py::list caveatTexts(const Caveats& caveats) {
    py::list texts;
    for (const auto caveat : caveats) texts.append(otdr::describe(caveat));
    return texts;
}

py::bytes fileBytes(const otdr::TraceFile& file) {
    sor::WriteResult written;
    {
        py::gil_scoped_release release;
        written = sor::writeSor(file.file);
    }
    if (!written.ok) throw py::value_error("cannot write " + file.path + ": " + written.error);
    return py::bytes(reinterpret_cast<const char*>(written.bytes.data()), written.bytes.size());
}

void writeFile(const otdr::TraceFile& file, const std::string& path) {
    const py::bytes bytes = fileBytes(file);
    const std::string_view view(bytes);
    std::ofstream out(path, std::ios::binary);
    out.write(view.data(), static_cast<std::streamsize>(view.size()));
    out.close();
    if (!out) throw py::value_error("cannot write " + path);
}

std::optional<std::int32_t> markerAtMetres(const Record& r, double metres) {
    return otdr::markerAtMetres(checked(r), metres);
}

std::optional<std::int32_t> markerAtIndex(const Record& r, std::int64_t index) {
    const TraceRecord& record = checked(r);
    if (record.sampleSpacing <= 0) return std::nullopt;
    return otdr::markerAtIndex(record, index);
}

std::int64_t indexOfPosition(const Record& r, std::int32_t position) {
    if (r.record.sampleSpacing <= 0) throw py::value_error("the record's sample spacing is 0 or below");
    return otdr::indexOfPosition(r.record, position);
}

LossResult measureSection(const Record& r, std::int32_t near, std::int32_t far, bool twoPoint) {
    const TraceRecord& record = checked(r);
    py::gil_scoped_release release;
    return otdr::measureSection(record, near, far, lineOf(twoPoint)).result;
}

SpliceResult measureEvent(const Record& r, const otdr::EventMarkers& markers, bool twoPoint) {
    const TraceRecord& record = checked(r);
    py::gil_scoped_release release;
    return otdr::measureEvent(record, markers, lineOf(twoPoint)).result;
}

py::tuple measureReturnLoss(const Record& r, std::int32_t near, std::int32_t far) {
    const TraceRecord& record = checked(r);
    otdr::ReturnLossMeasurement measured;
    {
        py::gil_scoped_release release;
        measured = otdr::measureReturnLoss(record, near, far);
    }
    return py::make_tuple(otdr::present(measured.returnLoss) ? py::object(py::int_(measured.returnLoss)) : py::none(),
                          measured.satState);
}

py::tuple summariseSaturation(const Record& r) {
    const TraceRecord& record = checked(r);
    if (record.sampleSpacing <= 0) throw py::value_error("the record has no samples to examine (spacing 0 or below)");
    otdr::SaturationSummary summary;
    {
        py::gil_scoped_release release;
        summary = otdr::summariseSaturation(record);
    }
    return py::make_tuple(optionalInt(summary.level), summary.highestLevel, summary.markedSamples);
}

py::dict comparedEvent(const otdr::ComparedEvent& event, bool analysed) {
    const SpliceResult& r = event.measured.result;
    py::dict out = mappedEvent(event.file);
    out["kind"] = otdr::kindName(event);
    out["fibre_end"] = event.fibreEnd;
    out["past_end"] = event.pastEnd;
    out["code"] = event.code;
    out["file_attenuation"] = event.fileAttenuation;
    out["markers_from_file"] = event.markersFromFile;
    out["marker_source"] = otdr::markerSourceName(event, analysed);
    out["markers"] = event.measured.markers;
    out["splice_loss"] = optionalInt(event.spliceLoss());
    out["file_loss"] = optionalInt(event.fileLoss());
    out["loss_difference_db"] = optionalFloat(event.lossDifferenceDb());
    out["measured_reflectance"] = optionalInt(event.reflectance());
    out["reflectance_difference_db"] = optionalFloat(event.reflectanceDifferenceDb());
    out["measured_saturated"] = event.measuredSaturated();
    out["attenuation_before"] = optionalInt(event.attenuationBefore);
    out["loss_caveats"] = caveatTexts(event.lossCaveats);
    out["reflectance_caveats"] = caveatTexts(event.reflectanceCaveats);
    out["markers_fallback"] = optionalStr(otdr::markerFallbackText(event));
    out["in_launch_dead_zone"] = event.inLaunchDeadZone;
    out["pulse_reflectance"] = optionalInt(event.pulseWidthReflectance);
    out["pulse_reflectance_difference_db"] = optionalFloat(event.pulseWidthReflectanceDifferenceDb());
    out["file_reflectance_beside"] = optionalStr(otdr::reflectanceBesideText(event));
    out["result"] = r;
    return out;
}

py::dict linkSummary(const otdr::LinkSummary& link) {
    const bool hasEnd = link.fibreEnd.has_value();
    return py::dict(
        "fibre_end"_a = link.fibreEnd ? py::object(py::int_(*link.fibreEnd)) : py::none(),
        "end_to_end_loss"_a = optionalInt(link.endToEndLoss),
        "end_to_end_method"_a =
            hasEnd ? py::object(py::str(otdr::endToEndMethodName(link.endToEndMethod))) : py::none(),
        "end_to_end_from"_a = link.endToEndFrom, "end_to_end_to"_a = link.endToEndTo,
        "file_end_to_end_loss"_a = optionalInt(link.fileEndToEndLoss),
        "end_to_end_difference_db"_a = optionalFloat(link.endToEndDifferenceDb()),
        "events_and_lines_loss"_a = optionalInt(link.eventsAndLinesLoss),
        "events_and_lines_difference_db"_a = optionalFloat(link.eventsAndLinesDifferenceDb()),
        "file_end_to_end_beside"_a = optionalStr(otdr::endToEndBesideText(link)),
        "end_to_end_caveats"_a = caveatTexts(link.endToEndCaveats), "two_point_loss"_a = optionalInt(link.twoPointLoss),
        "orl"_a = optionalInt(otdr::present(link.orl.returnLoss)), "orl_sat_state"_a = link.orl.satState,
        "orl_from"_a = link.orlFrom, "orl_to"_a = link.orlTo, "end_saturated"_a = link.endSaturated,
        "file_orl"_a = optionalInt(link.fileOrl), "orl_difference_db"_a = optionalFloat(link.orlDifferenceDb()),
        "orl_caveats"_a = caveatTexts(link.orlCaveats), "whole_trace"_a = link.wholeTrace,
        "end_to_end_fault"_a = optionalStr(
            link.endToEndFault ? std::optional<std::string>(otdr::describe(*link.endToEndFault)) : std::nullopt),
        "rejected_end_to_end_loss"_a = optionalInt(link.rejectedEndToEndLoss), "orl_bound"_a = link.orlIsBound,
        "orl_without_end"_a = optionalInt(hasEnd ? otdr::present(link.orlWithoutEnd.returnLoss) : std::nullopt),
        "orl_without_end_to"_a = link.orlWithoutEndTo, "orl_without_end_bound"_a = link.orlWithoutEndIsBound,
        "orl_without_end_difference_db"_a = optionalFloat(hasEnd ? link.orlWithoutEndDifferenceDb() : std::nullopt),
        "file_orl_beside"_a = optionalStr(otdr::orlBesideText(link)));
}

py::dict comparisonFields(const otdr::FileComparison& comparison, bool analysed) {
    py::list events;
    for (const otdr::ComparedEvent& event : comparison.events) events.append(comparedEvent(event, analysed));
    return py::dict("events"_a = events, "link"_a = linkSummary(comparison.link), "analysed"_a = analysed,
                    "largest_loss_difference_db"_a = optionalFloat(comparison.largestLossDifferenceDb),
                    "largest_reflectance_difference_db"_a = optionalFloat(comparison.largestReflectanceDifferenceDb));
}

// The file's table measured, as otdrmeas events; with `analyse`, a file
// without a table measured at the analysed events, as events --analyse.
py::dict compareFile(const otdr::TraceFile& file, bool twoPoint, bool analyse) {
    const bool analysed = analyse && file.trace.events.empty();
    otdr::FileComparison comparison;
    {
        py::gil_scoped_release release;
        comparison =
            analysed ? otdr::measureAnalysedEvents(file, lineOf(twoPoint)) : otdr::compareFile(file, lineOf(twoPoint));
    }
    return comparisonFields(comparison, analysed);
}

// Where the fibre lies (otdr::fibreSpan): sample indices and their
// positions, and where its end came from.
py::dict fibreSpanOf(const otdr::TraceFile& file) {
    otdr::FibreSpan span;
    {
        py::gil_scoped_release release;
        span = otdr::fibreSpan(file);
    }
    const TraceRecord& record = *file.trace.get();
    return py::dict("launch_end"_a = span.launchEnd, "end_foot"_a = span.endFoot,
                    "launch_end_position"_a = otdr::positionOfIndex(record, span.launchEnd),
                    "end_foot_position"_a = otdr::positionOfIndex(record, span.endFoot),
                    "source"_a = otdr::fibreEndSourceName(span.source), "view_from"_a = span.viewFrom,
                    "view_to"_a = span.viewTo);
}

// A threshold in dB given by the caller, else the one the file applies.
std::int32_t thresholdOf(const std::optional<double>& db, std::int32_t fileUnits, const char* name) {
    if (!db) return fileUnits;
    const std::optional<std::int32_t> units = otdr::thresholdUnits(*db);
    if (!units)
        throw py::value_error(std::string(name) + " = " + py::repr(py::float_(*db)).cast<std::string>() +
                              " is not a level in dB (0 < |x| <= 65.535)");
    return *units;
}

py::dict analysedEvent(const otdr::AnalysedEvent& e) {
    return py::dict("kind"_a = otdr::analysedKindName(e.kind), "index"_a = e.index, "position"_a = e.position,
                    "uncertainty"_a = e.uncertainty, "confidence"_a = e.confidence, "markers"_a = e.measured.markers,
                    "splice_loss"_a = optionalInt(e.spliceLoss), "reflectance"_a = optionalInt(e.reflectance),
                    "saturated"_a = e.saturated, "attenuation_before"_a = optionalInt(e.attenuationBefore),
                    "echo_of"_a = e.echoOf ? py::object(py::int_(*e.echoOf)) : py::none());
}

template <typename T>
py::object optionalObject(const std::optional<T>& value) {
    return value ? py::object(py::cast(*value)) : py::none();
}

py::dict eventMatch(const otdr::EventMatch& m) {
    return py::dict("status"_a = otdr::matchStatusName(m.status), "file_event"_a = optionalObject(m.fileEvent),
                    "analysed_event"_a = optionalObject(m.analysedEvent),
                    "index_difference"_a = optionalObject(m.indexDifference),
                    "position_difference"_a = optionalObject(m.positionDifference),
                    "loss_difference"_a = optionalObject(m.lossDifference),
                    "reflectance_difference"_a = optionalObject(m.reflectanceDifference));
}

// The limits file's refusal as measqelm.LimitsError (a ValueError), with
// its file, line, column and field as attributes.
void raiseLimitsError(const py::object& type, const otdr::LimitsError& error) {
    py::object instance = type(error.what());
    instance.attr("file") = error.file;
    instance.attr("line") = error.line;
    instance.attr("column") = error.column;
    instance.attr("field") = error.field;
    PyErr_SetObject(type.ptr(), instance.ptr());
}

py::list limitEntries(const otdr::Limits& limits) {
    py::list entries;
    for (const otdr::LimitEntry& e : otdr::limitEntries(limits))
        entries.append(py::make_tuple(e.field, e.value, e.unit, e.origin));
    return entries;
}

otdr::Limits parseLimits(const std::string& text, const std::string& name, const std::optional<otdr::Limits>& base) {
    otdr::Limits start = base.value_or(otdr::Limits{});
    otdr::Limits limits = otdr::parseLimits(text, name, start);
    if (limits.name == start.name) limits.name = name;
    limits.layers.push_back(name);
    return limits;
}

py::dict verdictFields(const otdr::Verdict& v) {
    return py::dict("quantity"_a = v.quantity, "field"_a = v.field,
                    "bound"_a = v.bound == otdr::Bound::atMost ? "max" : "min", "limit"_a = optionalFloat(v.limit),
                    "origin"_a = v.origin, "unit"_a = v.unit, "value"_a = optionalFloat(v.value),
                    "outcome"_a = otdr::outcomeName(v.outcome), "note"_a = v.note);
}

py::list verdictList(const std::vector<otdr::Verdict>& verdicts) {
    py::list out;
    for (const otdr::Verdict& v : verdicts) out.append(verdictFields(v));
    return out;
}

py::dict judgedEventFields(const otdr::EventVerdicts& e) {
    const otdr::EventValues& v = e.event;
    return py::dict("number"_a = v.number, "position"_a = v.position, "role"_a = otdr::eventRoleName(v.role),
                    "loss"_a = optionalInt(v.loss), "loss_missing"_a = v.lossMissing, "reflective"_a = v.reflective,
                    "reflectance"_a = optionalInt(v.reflectance), "reflectance_missing"_a = v.reflectanceMissing,
                    "verdicts"_a = verdictList(e.verdicts));
}

py::dict headerFields(const otdr::FibreHeader& h) {
    return py::dict("cable_id"_a = h.cableId, "fibre_id"_a = h.fibreId, "location_a"_a = h.locationA,
                    "location_b"_a = h.locationB, "operator"_a = h.operatorName, "comment"_a = h.comment,
                    "date_raw"_a = optionalObject(h.dateTime),
                    "date"_a = h.dateTime ? py::object(py::str(otdr::formatDateTime(*h.dateTime))) : py::none(),
                    "instrument"_a = h.instrument, "module"_a = h.acquisition.module,
                    "wavelength_nm"_a = h.acquisition.wavelengthNm, "pulse_ns"_a = h.acquisition.pulseWidthNs,
                    "range_km"_a = optionalFloat(h.rangeKm), "averages"_a = h.acquisition.averages,
                    "averaging_time_s"_a = optionalFloat(h.averagingTimeS));
}

py::dict acceptanceFields(const otdr::TraceAcceptance& a) {
    const otdr::LinkVerdicts& v = a.verdicts;
    py::list events, sections;
    for (const otdr::EventVerdicts& e : v.events) events.append(judgedEventFields(e));
    for (const otdr::SectionVerdict& s : v.sections)
        sections.append(py::dict("from"_a = s.section.from, "to"_a = s.section.to,
                                 "attenuation"_a = optionalInt(s.section.attenuation),
                                 "verdict"_a = verdictFields(s.verdict)));
    return py::dict("path"_a = a.path, "name"_a = otdr::fibreName(a.header, a.path), "analysed"_a = a.analysed,
                    "header"_a = headerFields(a.header), "wavelength_nm"_a = v.wavelengthNm,
                    "outcome"_a = otdr::outcomeName(v.outcome), "passed"_a = v.passed, "failed"_a = v.failed,
                    "not_judged"_a = v.notJudged, "events"_a = events, "sections"_a = sections,
                    "link"_a = verdictList(v.link),
                    "worst"_a = v.worst ? py::object(py::make_tuple(v.worst->event, v.worst->verdict)) : py::none());
}

// The file judged against `limits` at its table's events, or with
// `analyse` at the analysis's, as otdrmeas events --limits and report.
py::dict acceptFile(const otdr::TraceFile& file, const otdr::Limits& limits, bool analyse, bool twoPoint) {
    otdr::TraceAcceptance accepted;
    {
        py::gil_scoped_release release;
        accepted = otdr::acceptTrace(file, limits, analyse ? otdr::EventSource::analysis : otdr::EventSource::table,
                                     lineOf(twoPoint));
    }
    return acceptanceFields(accepted);
}

// The files judged in parallel and summed, the PDF written where `output`
// names one: the very report otdrmeas report makes.
py::dict reportFiles(const std::vector<std::string>& paths, const otdr::Limits& limits,
                     const std::optional<std::string>& output, bool analyse, unsigned jobs) {
    otdr::CableReport report;
    {
        py::gil_scoped_release release;
        otdr::CableReportOptions options;
        options.source = analyse ? otdr::EventSource::analysis : otdr::EventSource::table;
        options.jobs = jobs;
        report = otdr::reportCable(paths, limits, options);
        if (output) otdr::writePdfReport(report, *output);
    }
    const otdr::CableSummary& s = report.summary;
    py::list fibres, unreadable;
    for (const otdr::ReportedFibre& f : report.fibres) fibres.append(acceptanceFields(f.acceptance));
    for (const otdr::UnreadFile& u : report.unreadable) unreadable.append(py::make_tuple(u.path, u.error));
    return py::dict(
        "fibres"_a = fibres, "unreadable"_a = unreadable,
        "summary"_a =
            py::dict("fibres"_a = s.fibres, "passed"_a = s.passed, "failed"_a = s.failed, "not_judged"_a = s.notJudged,
                     "unreadable"_a = s.unreadable, "events"_a = s.events, "verdicts_passed"_a = s.verdictsPassed,
                     "verdicts_failed"_a = s.verdictsFailed, "verdicts_not_judged"_a = s.verdictsNotJudged));
}

// The automatic event analysis at the file's thresholds, or the caller's
// in dB, beside the file's table, as otdrmeas analyse.
py::dict analyseFile(const otdr::TraceFile& file, const std::optional<double>& spliceDb,
                     const std::optional<double>& reflectanceDb, const std::optional<double>& endDb,
                     const std::optional<otdr::Limits>& limits) {
    otdr::AnalysisThresholds thresholds = otdr::fileThresholds(file.file);
    thresholds.spliceLoss = thresholdOf(spliceDb, thresholds.spliceLoss, "splice_db");
    thresholds.reflectance = thresholdOf(reflectanceDb, thresholds.reflectance, "reflectance_db");
    thresholds.endOfFibre = thresholdOf(endDb, thresholds.endOfFibre, "end_db");
    otdr::FileAnalysis analysed;
    std::optional<otdr::TraceAcceptance> accepted;
    {
        py::gil_scoped_release release;
        analysed = otdr::analyseFile(file, thresholds);
        if (limits)
            accepted = otdr::acceptMeasured(
                file, otdr::FileComparison{otdr::comparedEvents(analysed.analysis), analysed.analysis.link, {}, {}},
                true, *limits);
    }
    const otdr::TraceAnalysis& a = analysed.analysis;
    const otdr::AnalysisComparison& c = analysed.comparison;
    py::list events, matches;
    for (const otdr::AnalysedEvent& e : a.events) events.append(analysedEvent(e));
    for (const otdr::EventMatch& m : c.matches) matches.append(eventMatch(m));
    const otdr::AnalysisThresholds& t = a.thresholds;
    const otdr::AnalysisScore score = otdr::scoreAnalysis(a, file).score;
    const std::optional<double> median = score.medianLossDifference();
    py::dict scored("tables"_a = score.files, "required"_a = score.required, "found"_a = score.found,
                    "extra"_a = score.extra, "beyond_end"_a = score.beyondEnd, "with_end"_a = score.filesWithEnd,
                    "ends_within"_a = score.endsWithin, "ends_missing"_a = score.endsMissing,
                    "nonreflective_ends"_a = score.nonReflectiveEnds,
                    "nonreflective_ends_within"_a = score.nonReflectiveEndsWithin,
                    "median_loss_difference"_a = median ? py::object(py::float_(*median)) : py::object(py::none()));
    return py::dict("events"_a = events, "matches"_a = matches, "link"_a = linkSummary(a.link), "score"_a = scored,
                    "found"_a = c.found, "found_within_2_samples"_a = c.foundWithinTwoSamples, "missed"_a = c.missed,
                    "below_thresholds"_a = c.belowThresholds, "added_by_hand"_a = c.addedByHand, "extra"_a = c.extra,
                    "thresholds"_a = py::make_tuple(t.spliceLoss, t.reflectance, t.endOfFibre),
                    "thresholds_text"_a = otdr::describeThresholds(t), "noise_db"_a = a.noiseLevelDb,
                    "acceptance"_a = accepted ? py::object(acceptanceFields(*accepted)) : py::none());
}

otdr::EventKind eventKindOf(const std::string& name) {
    if (name == "splice") return otdr::EventKind::splice;
    if (name == "connector") return otdr::EventKind::connector;
    throw py::value_error("an event is a 'splice' or a 'connector', not '" + name + "'");
}

// The demonstration link's model with the caller's changes: keys as the
// fields of otdr::LinkModel in snake case, events as (kind, position_m,
// loss_db, reflectance_db or None).
otdr::LinkModel linkModel(const py::dict& changes) {
    otdr::LinkModel model = otdr::demoLinkModel();
    for (const auto& [key, value] : changes) {
        const std::string name = key.cast<std::string>();
        if (name == "fibre_end_m")
            model.fibreEndM = value.cast<double>();
        else if (name == "range_m")
            model.rangeM = value.cast<double>();
        else if (name == "spacing_m")
            model.spacingM = value.cast<double>();
        else if (name == "pulse_ns")
            model.pulseNs = value.cast<std::int32_t>();
        else if (name == "attenuation_db_per_km")
            model.attenuationDbPerKm = value.cast<double>();
        else if (name == "start_level_db")
            model.startLevelDb = value.cast<double>();
        else if (name == "noise_level_db")
            model.noiseLevelDb = value.cast<double>();
        else if (name == "backscatter_db")
            model.backscatterDb = value.cast<double>();
        else if (name == "fibre_end_reflectance_db")
            model.fibreEndReflectanceDb = value.cast<double>();
        else if (name == "wavelength_nm")
            model.wavelengthNm = value.cast<std::int32_t>();
        else if (name == "seed")
            model.seed = value.cast<std::uint64_t>();
        else if (name == "events") {
            model.events.clear();
            for (const auto& item : value.cast<py::iterable>()) {
                const auto [kind, position, loss, reflectance] =
                    item.cast<std::tuple<std::string, double, double, std::optional<double>>>();
                model.events.push_back({eventKindOf(kind), position, loss, reflectance});
            }
        } else {
            throw py::type_error("simulate() got an unexpected keyword argument '" + name + "'");
        }
    }
    return model;
}

py::dict linkModelFields(const otdr::LinkModel& model) {
    py::list events;
    for (const otdr::LinkEvent& event : model.events)
        events.append(py::make_tuple(otdr::eventKindName(event.kind), event.positionM, event.lossDb,
                                     event.reflectanceDb ? py::object(py::float_(*event.reflectanceDb)) : py::none()));
    return py::dict("fibre_end_m"_a = model.fibreEndM, "range_m"_a = model.rangeM, "spacing_m"_a = model.spacingM,
                    "pulse_ns"_a = model.pulseNs, "attenuation_db_per_km"_a = model.attenuationDbPerKm,
                    "start_level_db"_a = model.startLevelDb, "noise_level_db"_a = model.noiseLevelDb,
                    "backscatter_db"_a = model.backscatterDb,
                    "fibre_end_reflectance_db"_a = model.fibreEndReflectanceDb, "wavelength_nm"_a = model.wavelengthNm,
                    "seed"_a = model.seed, "events"_a = events);
}

// A simulated link written as a trace file and read back, as an instrument's
// file would be (or, without `eventTable`, a monitoring unit's), with the
// link that holds its truth.
py::tuple simulate(const py::dict& changes, bool eventTable, bool farEnd) {
    const otdr::LinkModel model = farEnd ? otdr::fromFarEnd(linkModel(changes)) : linkModel(changes);
    auto link = std::make_unique<otdr::SimulatedLink>();
    otdr::TraceFile file;
    {
        py::gil_scoped_release release;
        *link = otdr::simulateLink(model);
        otdr::FileConvention convention;
        convention.eventTable = eventTable;
        const sor::WriteResult written = sor::writeSor(otdr::simulatedSorFile(*link, convention));
        if (!written.ok) throw std::runtime_error("cannot write the simulated link: " + written.error);
        file = otdr::loadTraceBytes("simulated link", written.bytes);
    }
    return py::make_tuple(std::move(file), std::move(link));
}

// One fibre's traces analysed together, with the fields and values of
// otdrmeas link --json (losses and positions in dB and m; no raw twins).
py::object levelOf(const std::optional<otdr::DirectionalEvent>& d, bool reflectance) {
    if (!d) return py::none();
    const auto& value = reflectance ? d->reflectance : d->loss;
    if (!value) return py::none();
    return py::float_(reflectance ? -*value / 1000.0 : *value / 1000.0);
}

py::object perKm(const std::optional<std::int32_t>& value) {
    return value ? py::object(py::float_(*value / 1000.0)) : py::none();
}

py::dict fibreGroup(const std::vector<otdr::FibreTrace>& traces, const otdr::FibreAnalysis& a) {
    py::list files, events, sections, links;
    for (const otdr::GroupMember& m : a.group.members) {
        const otdr::FibreTrace& t = traces[m.trace];
        files.append(
            py::dict("path"_a = t.path, "direction"_a = otdr::directionName(m.direction),
                     "wavelength"_a = t.wavelengthNm, "events"_a = otdr::eventsFromName(t.source),
                     "fibre_length"_a = t.fibreEnd ? py::object(py::float_(t.endPosition() / 100.0)) : py::none()));
    }
    for (std::size_t k = 0; k < a.events.size(); ++k) {
        const otdr::FibreEvent& e = a.events[k];
        for (std::size_t w = 0; w < e.wavelengths.size(); ++w) {
            const otdr::EventAtWavelength& at = e.wavelengths[w];
            const bool last = w + 1 == e.wavelengths.size() && w > 0;
            events.append(py::dict(
                "number"_a = k + 1, "position"_a = e.position / 100.0, "kind"_a = otdr::fibreEventKindName(e.kind),
                "role"_a = otdr::fibreRoleName(e.role), "wavelength"_a = at.wavelengthNm,
                "loss_ab"_a = levelOf(at.ab, false), "loss_ba"_a = levelOf(at.ba, false),
                "loss"_a = optionalFloat(at.lossDb), "asymmetry"_a = optionalFloat(at.asymmetryDb),
                "reflectance_ab"_a = levelOf(at.ab, true), "reflectance_ba"_a = levelOf(at.ba, true),
                "seen_from"_a = otdr::seenFromName(at.seenFrom),
                "loss_difference"_a = last ? optionalFloat(e.lossDifferenceDb) : py::none(), "bend"_a = e.bend));
        }
    }
    for (const otdr::FibreSection& s : a.sections)
        for (std::size_t w = 0; w < s.wavelengths.size(); ++w) {
            const otdr::SectionAtWavelength& at = s.wavelengths[w];
            const bool last = w + 1 == s.wavelengths.size() && w > 0;
            sections.append(py::dict(
                "from_event"_a = s.from + 1, "to_event"_a = s.to + 1, "role"_a = otdr::fibreRoleName(s.role),
                "length"_a = s.lengthM, "wavelength"_a = at.wavelengthNm, "attenuation_ab"_a = perKm(at.attenuationAb),
                "attenuation_ba"_a = perKm(at.attenuationBa), "attenuation"_a = optionalFloat(at.attenuationDbPerKm),
                "attenuation_ratio"_a = last ? optionalFloat(s.attenuationRatio) : py::none(), "bend"_a = s.bend));
        }
    for (const otdr::LinkAtWavelength& l : a.links)
        links.append(py::dict("wavelength"_a = l.wavelengthNm, "end_to_end_ab"_a = optionalFloat(l.endToEndAbDb),
                              "end_to_end_ba"_a = optionalFloat(l.endToEndBaDb),
                              "end_to_end"_a = optionalFloat(l.endToEndDb), "orl_ab"_a = optionalFloat(l.orlAbDb),
                              "orl_ba"_a = optionalFloat(l.orlBaDb), "length_ab"_a = optionalFloat(l.lengthAbM),
                              "length_ba"_a = optionalFloat(l.lengthBaM), "length"_a = optionalFloat(l.lengthM),
                              "fibre_length_ab"_a = optionalFloat(l.fibreLengthAbM),
                              "fibre_length_ba"_a = optionalFloat(l.fibreLengthBaM),
                              "first_connector_loss"_a = optionalFloat(l.firstConnectorLossDb),
                              "last_connector_loss"_a = optionalFloat(l.lastConnectorLossDb)));
    const auto connector = [](const otdr::EndFibre& f) {
        return f.connector ? py::object(py::int_(*f.connector + 1)) : py::none();
    };
    const auto length = [](const otdr::EndFibre& f) {
        return f.connector ? py::object(py::float_(f.lengthM)) : py::none();
    };
    const py::dict fibres("launch_connector"_a = connector(a.launch), "launch_length"_a = length(a.launch),
                          "launch"_a = a.launch.why, "receive_connector"_a = connector(a.receive),
                          "receive_length"_a = length(a.receive), "receive"_a = a.receive.why);
    return py::dict("files"_a = files, "events"_a = events, "sections"_a = sections, "link"_a = links,
                    "fibres"_a = fibres, "why"_a = a.group.why, "tolerance"_a = a.tolerance / 100.0);
}

otdr::EndFibreSetting endFibreOf(const std::string& text, const char* name) {
    if (const auto setting = otdr::endFibreSettingOf(text)) return *setting;
    throw py::value_error(std::string(name) + " = '" + text +
                          "': give 'auto', 'none', an event number (3) or a length ('1000m', '1km')");
}

// The files read (a file that cannot be read is listed with the reader's
// message), paired by hand where `pairs` (indices into `paths`) say,
// grouped by evidence otherwise, each group analysed.
py::dict linkFiles(const std::vector<std::string>& paths, const std::vector<std::pair<std::size_t, std::size_t>>& pairs,
                   const std::string& launch, const std::string& receive, double bendThresholdDb, bool analyse,
                   bool twoPoint) {
    if (!(std::isfinite(bendThresholdDb) && bendThresholdDb >= 0.0))
        throw py::value_error("bend_threshold_db = " + py::repr(py::float_(bendThresholdDb)).cast<std::string>() +
                              " is no loss in dB");
    otdr::FibreOptions options;
    options.bendThresholdDb = bendThresholdDb;
    options.launch = endFibreOf(launch, "launch");
    options.receive = endFibreOf(receive, "receive");
    options.line = lineOf(twoPoint);
    std::vector<otdr::FibreTrace> traces;
    std::vector<std::optional<std::size_t>> readAt(paths.size());
    std::vector<std::pair<std::string, std::string>> failed;
    otdr::FibreLinks links;
    {
        py::gil_scoped_release release;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            try {
                traces.push_back(otdr::loadFibreTrace(paths[i], analyse, options.line));
                readAt[i] = traces.size() - 1;
            } catch (const otdr::FileError& error) {
                failed.emplace_back(paths[i], error.what());
            }
        }
        std::vector<std::pair<std::size_t, std::size_t>> readPairs;
        for (const auto& [near, far] : pairs)
            if (near < paths.size() && far < paths.size() && readAt[near] && readAt[far])
                readPairs.emplace_back(*readAt[near], *readAt[far]);
        links = otdr::linkTraces(traces, readPairs, options);
    }
    py::list groups, alone, unread;
    for (const auto& [path, error] : failed) unread.append(py::dict("path"_a = path, "error"_a = error));
    for (const otdr::FibreAnalysis& fibre : links.fibres) groups.append(fibreGroup(traces, fibre));
    for (const otdr::LoneTrace& lone : links.alone)
        alone.append(py::dict("path"_a = traces[lone.trace].path, "why"_a = lone.why));
    return py::dict("groups"_a = groups, "alone"_a = alone, "unread"_a = unread);
}

void setSegments(Record& r, const std::vector<SegmentEntry>& segments);

using LevelArray = py::array_t<std::uint16_t, py::array::c_style | py::array::forcecast>;
using LinearArray = py::array_t<std::uint32_t, py::array::c_style | py::array::forcecast>;

// A record over the caller's arrays (converted, and so copied, only when
// they are not already contiguous uint16 and uint32). distEnd defaults to
// the last sample's position and segCount to the rows given.
Record rawRecord(const LevelArray& levels, const LinearArray& linear, std::int32_t sampleSpacing,
                 std::int32_t distStart, std::optional<std::int32_t> distEnd, std::int32_t pulseWidth,
                 std::int32_t startLevel, std::int32_t bscLevel, std::uint16_t dataFlag, std::uint16_t calcMode,
                 const std::vector<SegmentEntry>& segments, std::optional<std::int16_t> segCount, std::uint8_t linShift,
                 std::uint16_t traceKind, std::int16_t gainMode) {
    if (levels.ndim() != 1 || linear.ndim() != 1 || levels.size() != linear.size() || levels.size() == 0)
        throw py::value_error("levels and linear are one-dimensional arrays of the same length, at least 1");
    Record r;
    r.samples = static_cast<std::size_t>(levels.size());
    r.owner = py::make_tuple(levels, linear);
    TraceRecord& t = r.record;
    t.levels = levels.data();
    t.linear = linear.data();
    t.sampleSpacing = sampleSpacing;
    t.distStart = distStart;
    const std::int64_t lastPosition = distStart + (levels.size() - 1) * std::int64_t{sampleSpacing};
    if (!distEnd && (lastPosition < INT32_MIN || lastPosition > INT32_MAX))
        throw py::value_error("the last sample's position does not fit 32 bits; give dist_end");
    t.distEnd = distEnd.value_or(static_cast<std::int32_t>(lastPosition));
    t.pulseWidth = pulseWidth;
    t.startLevel = startLevel;
    t.bscLevel = bscLevel;
    t.dataFlag = dataFlag;
    t.calcMode = calcMode;
    setSegments(r, segments);
    t.segCount = segCount.value_or(static_cast<std::int16_t>(segments.size()));
    t.linShift = linShift;
    t.traceKind = traceKind;
    t.gainMode = gainMode;
    return r;
}

void setSegments(Record& r, const std::vector<SegmentEntry>& segments) {
    if (segments.size() > MEAS_SEGMENT_CAPACITY)
        throw py::value_error("a record holds at most " + std::to_string(MEAS_SEGMENT_CAPACITY) + " segments");
    std::fill(std::begin(r.record.segments), std::end(r.record.segments), SegmentEntry{});
    std::copy(segments.begin(), segments.end(), r.record.segments);
}

std::vector<SegmentEntry> segmentsOf(const Record& r) {
    return {std::begin(r.record.segments), std::end(r.record.segments)};
}

template <typename Field>
void recordField(py::class_<Record>& cls, const char* name, Field TraceRecord::*field, const char* doc) {
    cls.def_property(
        name, [field](const Record& r) { return r.record.*field; },
        [field](Record& r, Field value) { r.record.*field = value; }, doc);
}

void bindRecords(py::module_& m) {
    py::class_<SegmentEntry>(m, "Segment", "One acquisition segment of the linear samples (SegmentEntry).")
        .def(py::init([](std::int16_t levelOffset, std::int32_t firstIndex, std::int32_t lastIndex, std::int16_t countA,
                         std::int16_t countB, std::uint32_t countC, std::int32_t baseline, std::int16_t countD,
                         std::uint16_t scaleShift) {
                 return SegmentEntry{levelOffset, firstIndex, lastIndex, countA,    countB,
                                     countC,      baseline,   countD,    scaleShift};
             }),
             py::kw_only(), "level_offset"_a = 0, "first_index"_a = 0, "last_index"_a = 0, "count_a"_a = 1,
             "count_b"_a = 1, "count_c"_a = 1, "baseline"_a = 0, "count_d"_a = 1, "scale_shift"_a = 0)
        .def_readwrite("level_offset", &SegmentEntry::levelOffset, "level offset of the linear data, level units")
        .def_readwrite("first_index", &SegmentEntry::firstIndex, "first relative index, inclusive")
        .def_readwrite("last_index", &SegmentEntry::lastIndex, "last relative index, inclusive")
        .def_readwrite("count_a", &SegmentEntry::countA, "accumulation count factor")
        .def_readwrite("count_b", &SegmentEntry::countB, "accumulation count factor")
        .def_readwrite("count_c", &SegmentEntry::countC, "accumulation count factor")
        .def_readwrite("baseline", &SegmentEntry::baseline, "zero offset of raw words per unit of count_d")
        .def_readwrite("count_d", &SegmentEntry::countD, "factor of the count and of the baseline")
        .def_readwrite("scale_shift", &SegmentEntry::scaleShift, "shift exponent, paired with lin_shift");

    py::class_<Record> record(m, "Record",
                              "A TraceRecord for the five functions: the record's fields, and the levels and "
                              "linear arrays it points at (kept alive with it, never copied or written).");
    record
        .def(py::init(&rawRecord), "levels"_a, "linear"_a, py::kw_only(), "sample_spacing"_a, "dist_start"_a = 0,
             "dist_end"_a = py::none(), "pulse_width"_a = 0, "start_level"_a = 0, "bsc_level"_a = 0, "data_flag"_a = 1,
             "calc_mode"_a = 0, "segments"_a = std::vector<SegmentEntry>{}, "seg_count"_a = py::none(),
             "lin_shift"_a = 0, "trace_kind"_a = 0, "gain_mode"_a = 0)
        .def_property_readonly(
            "levels", [](const Record& r) { return readOnlyView(r.record.levels, r.samples, r.owner); },
            "level samples, 0.001 dB on the 5*log10 scale (read-only view)")
        .def_property_readonly(
            "linear", [](const Record& r) { return readOnlyView(r.record.linear, r.samples, r.owner); },
            "linear words (read-only view)")
        .def_property("segments", &segmentsOf, &setSegments,
                      "the 20 rows of the segment table (assign up to 20; the rest become zero rows)");
    recordField(record, "dist_start", &TraceRecord::distStart, "position of sample 0, 0.01 m");
    recordField(record, "dist_end", &TraceRecord::distEnd, "highest admissible marker, 0.01 m");
    recordField(record, "sample_spacing", &TraceRecord::sampleSpacing, "0.01 m between samples");
    recordField(record, "pulse_width", &TraceRecord::pulseWidth, "pulse width (the return loss takes 0.1 of it)");
    recordField(record, "start_level", &TraceRecord::startLevel, "level at the trace start, level units");
    recordField(record, "bsc_level", &TraceRecord::bscLevel, "backscatter coefficient magnitude, 0.001 dB");
    recordField(record, "data_flag", &TraceRecord::dataFlag, "0: nothing to measure; 1: peak heights too");
    recordField(record, "calc_mode", &TraceRecord::calcMode, "saturation calculation mode");
    recordField(record, "seg_count", &TraceRecord::segCount, "rows of segments in use");
    recordField(record, "lin_shift", &TraceRecord::linShift, "shift exponent of the linear data");
    recordField(record, "trace_kind", &TraceRecord::traceKind, "7: the trace never counts as saturated");
    recordField(record, "gain_mode", &TraceRecord::gainMode, "receiver gain mode: 0, 1, or other");

    py::class_<LossResult>(m, "LossResult", "MeasLossTORL's result record, as the library fills it.")
        .def_readonly("distance", &LossResult::distance)
        .def_readonly("loss", &LossResult::loss)
        .def_readonly("loss_per_km", &LossResult::lossPerKm)
        .def_readonly("sat_state", &LossResult::satState)
        .def_readonly("return_loss", &LossResult::returnLoss)
        .def_readonly("slope", &LossResult::slope)
        .def_readonly("ref_level", &LossResult::refLevel);

    py::class_<SpliceResult>(m, "SpliceResult", "MeasSpliceReturn's result record, as the library fills it.")
        .def_readonly("splice_loss", &SpliceResult::spliceLoss)
        .def_readonly("reflectance", &SpliceResult::reflectance)
        .def_readonly("saturated", &SpliceResult::saturated)
        .def_readonly("peak_height", &SpliceResult::peakHeight)
        .def_readonly("loss_before", &SpliceResult::lossBefore)
        .def_readonly("loss_after", &SpliceResult::lossAfter)
        .def_readonly("slope_before", &SpliceResult::slopeBefore)
        .def_readonly("ref_level_before", &SpliceResult::refLevelBefore)
        .def_readonly("slope_after", &SpliceResult::slopeAfter)
        .def_readonly("ref_level_after", &SpliceResult::refLevelAfter);
}

// The five exported functions as the header declares them; the doubles a
// failed measurement leaves untouched start as NaN.
void bindExportedFunctions(py::module_& m) {
    m.def(
        "loss_lsa2pa",
        [](std::uint32_t approxMode, const std::array<std::int32_t, 2>& markers, const Record& r) {
            const TraceRecord& record = checked(r);
            py::gil_scoped_release release;
            return MeasLossLsa2pa(approxMode, markers.data(), &record);
        },
        "approx_mode"_a, "markers"_a, "record"_a,
        "MeasLossLsa2pa: the section loss from markers[1] (near) to markers[0] (far), 0.001 dB, or NO_VALUE.\n"
        "approx_mode 0: the least-squares line through every sample between them; other: the line through the two "
        "marker samples. markers are two positions in 0.01 m.");
    m.def(
        "total_return_loss",
        [](const std::array<std::int32_t, 2>& markers, const Record& r) {
            const TraceRecord& record = checked(r);
            std::int32_t returnLoss = MEAS_NO_VALUE;
            std::uint16_t state = 0;
            {
                py::gil_scoped_release release;
                state = MeasTotalReturnLoss(markers.data(), &record, &returnLoss);
            }
            return py::make_tuple(state, returnLoss);
        },
        "markers"_a, "record"_a,
        "MeasTotalReturnLoss: (state, return loss) of the stretch from markers[1] (near) to markers[0] (far).\n"
        "state 0: no value (return loss NO_VALUE); 1: not saturated; 2: the range reaches saturation. The return "
        "loss is a positive magnitude in 0.001 dB.");
    m.def(
        "splice_return",
        [](std::uint32_t approxMode, const std::array<std::int32_t, 6>& markers, const Record& r) {
            const TraceRecord& record = checked(r);
            SpliceResult result{};
            result.slopeBefore = result.refLevelBefore = result.slopeAfter = result.refLevelAfter = NAN;
            py::gil_scoped_release release;
            MeasSpliceReturn(approxMode, markers.data(), &record, &result);
            return result;
        },
        "approx_mode"_a, "markers"_a, "record"_a,
        "MeasSpliceReturn: the event measurement from six positions: [0] event, [1]..[2] line 1 before it, "
        "[3]..[4] line 2 after it, [5] top of the peak. Integers NO_VALUE where there is none; slopes and "
        "reference levels NaN where the library leaves them.");
    m.def(
        "loss_torl",
        [](std::uint32_t approxMode, const std::array<std::int32_t, 2>& markers, const Record& r) {
            const TraceRecord& record = checked(r);
            LossResult result{};
            result.slope = result.refLevel = NAN;
            py::gil_scoped_release release;
            MeasLossTORL(approxMode, markers.data(), &record, &result);
            return result;
        },
        "approx_mode"_a, "markers"_a, "record"_a,
        "MeasLossTORL: section loss, loss per km and total return loss from markers[1] (near) to markers[0] "
        "(far) in one record; slope and ref_level NaN where the section has no line.");
    m.def(
        "saturation",
        [](std::uint32_t mode, const Record& r) {
            const TraceRecord& record = r.record;  // reads no sample
            py::gil_scoped_release release;
            return MeasSaturation(mode, &record);
        },
        "mode"_a, "record"_a,
        "MeasSaturation: the level (0.001 dB) at which the receiver saturates, on segments[0], or NO_VALUE. "
        "Reads no sample.");
}

void bindTraceFile(py::module_& m) {
    py::class_<otdr::TraceFile>(m, "TraceFile", "A trace file read and mapped onto a record.")
        .def_readonly("path", &otdr::TraceFile::path)
        .def_property_readonly("acquisition", &acquisition)
        .def_property_readonly("origin", &originOf)
        .def_property_readonly("record", &recordOfFile, "a copy of the mapped record, its arrays the file's")
        .def_property_readonly("levels",
                               [](const py::object& self) {
                                   const auto& f = self.cast<const otdr::TraceFile&>();
                                   return readOnlyView(f.trace.levels.data(), f.trace.levels.size(), self);
                               })
        .def_property_readonly("linear",
                               [](const py::object& self) {
                                   const auto& f = self.cast<const otdr::TraceFile&>();
                                   return readOnlyView(f.trace.linear.data(), f.trace.linear.size(), self);
                               })
        .def_property_readonly("file_levels",
                               [](const py::object& self) {
                                   const auto& f = self.cast<const otdr::TraceFile&>();
                                   return readOnlyView(f.trace.fileLevels.data(), f.trace.fileLevels.size(), self);
                               })
        .def_property_readonly("positions", &positionsOfFile)
        .def_property_readonly("quirks", &quirksOfFile)
        .def_property_readonly("read_notes", &readNotesOfFile)
        .def_property_readonly("events", &fileEvents)
        .def_property_readonly("link", &fileLink)
        .def("compare", &compareFile, "two_point"_a, "analyse"_a = false)
        .def("analyse", &analyseFile, "splice_db"_a, "reflectance_db"_a, "end_db"_a, "limits"_a = py::none())
        .def("accept", &acceptFile, "limits"_a, "analyse"_a, "two_point"_a)
        .def("fibre_span", &fibreSpanOf)
        .def("to_bytes", &fileBytes)
        .def("write", &writeFile, "path"_a);

    py::class_<otdr::SimulatedLink>(m, "SimulatedLink", "A simulated link's truth.")
        .def_property_readonly("model", [](const otdr::SimulatedLink& link) { return linkModelFields(link.model); })
        .def_property_readonly("events",
                               [](const otdr::SimulatedLink& link) {
                                   otdr::LinkModel withEnd = link.model;
                                   withEnd.events = link.events;
                                   const py::dict fields = linkModelFields(withEnd);
                                   return py::object(fields["events"]);
                               })
        .def("true_return_loss_db", &otdr::SimulatedLink::trueReturnLossDb, "near_m"_a, "far_m"_a)
        .def("ideal_level_db", &otdr::SimulatedLink::idealLevelDb, "position_m"_a);
}

}  // namespace

PYBIND11_MODULE(_measqelm, m) {
    m.doc() = "The binding under the measqelm package; use the package, not this module.";
    m.attr("NO_VALUE") = MEAS_NO_VALUE;
    m.attr("VERSION") = py::make_tuple(MEASQELM_VERSION_MAJOR, MEASQELM_VERSION_MINOR, MEASQELM_VERSION_PATCH);

    static py::exception<otdr::FileError> sorError(m, "SorError");
    sorError.attr("__module__") = "measqelm";  // where users import it from
    sorError.doc() =
        "A trace file that cannot be read or measured. str() is one line for people; block, offset and message "
        "are the reader's (None when the file read but its trace could not be mapped).";
    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            if (pending) std::rethrow_exception(pending);
        } catch (const otdr::FileError& error) {
            raiseSorError(sorError, error);
        }
    });

    static py::exception<otdr::LimitsError> limitsError(m, "LimitsError", PyExc_ValueError);
    limitsError.attr("__module__") = "measqelm";
    limitsError.doc() =
        "Limits that cannot be used: a file that is no TOML, an unknown field, a value of the wrong type or out of "
        "range, an unknown preset. str() is one line; file, line, column and field say where (0 and empty where "
        "the fault has no place in a file).";
    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            if (pending) std::rethrow_exception(pending);
        } catch (const otdr::LimitsError& error) {
            raiseLimitsError(limitsError, error);
        }
    });

    bindRecords(m);
    bindExportedFunctions(m);
    bindTraceFile(m);

    py::class_<otdr::Limits>(m, "Limits", "Limits a link is judged by (otdr::Limits), from a preset or a file.")
        .def_readonly("name", &otdr::Limits::name)
        .def_readonly("source", &otdr::Limits::source)
        .def_readonly("layers", &otdr::Limits::layers)
        .def_property_readonly("entries", &limitEntries, "(field, value, unit, origin) of every limit set");
    m.def("presets", &otdr::presetNames);
    m.def(
        "preset_text", [](const std::string& name) { return std::string(otdr::presetText(name)); }, "name"_a);
    m.def("resolve_limits", &otdr::resolveLimits, "preset_or_file"_a);
    m.def("parse_limits", &parseLimits, "text"_a, "name"_a, "base"_a);
    m.def("report", &reportFiles, "paths"_a, "limits"_a, "output"_a, "analyse"_a, "jobs"_a);

    m.def("read_file", &readFile, "path"_a);
    m.def("read_bytes", &readBytes, "data"_a, "name"_a);
    m.def("simulate", &simulate, "changes"_a, "event_table"_a = true, "far_end"_a = false);
    m.def("demo_link_model", [] { return linkModelFields(otdr::demoLinkModel()); });
    m.def("marker_at_metres", &markerAtMetres, "record"_a, "metres"_a);
    m.def("marker_at_index", &markerAtIndex, "record"_a, "index"_a);
    m.def("index_of_position", &indexOfPosition, "record"_a, "position"_a);
    m.def("measure_section", &measureSection, "record"_a, "near"_a, "far"_a, "two_point"_a);
    m.def("measure_event", &measureEvent, "record"_a, "markers"_a, "two_point"_a);
    m.def("measure_return_loss", &measureReturnLoss, "record"_a, "near"_a, "far"_a);
    m.def("summarise_saturation", &summariseSaturation, "record"_a);
    m.def("link", &linkFiles, "paths"_a, "pairs"_a, "launch"_a, "receive"_a, "bend_threshold_db"_a, "analyse"_a,
          "two_point"_a);
}
