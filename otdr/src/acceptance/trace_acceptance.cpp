// A trace file's acceptance: measured, taken as values, judged; and a cable's fibres in sum.
#include "otdr/acceptance/trace_acceptance.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "otdr/analysis/trace_file_analysis.h"
#include "otdr/trace/positions.h"

namespace otdr {
namespace {

// The length of the UTF-8 sequence starting at `at`, or 0 where the bytes
// there are none (a stray continuation, an overlong form, a surrogate).
std::size_t sequenceLength(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
    const unsigned char second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

// Files write their texts in whatever code page the instrument used: a
// byte that is no part of UTF-8 becomes U+FFFD, so that every report and
// JSON holds the rest as it stands.
std::string asUtf8(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceLength(text, at);
        out += length ? text.substr(at, length) : "\xEF\xBF\xBD";
        at += std::max<std::size_t>(length, 1);
    }
    return out;
}

std::string joined(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& part : parts) {
        const std::size_t first = part.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        const std::string trimmed = part.substr(first, part.find_last_not_of(' ') - first + 1);
        text += (text.empty() ? "" : " ") + trimmed;
    }
    return asUtf8(text);
}

// Where a launch fibre the file declares (its user offset) ends: the front
// panel's time after the first sample and the offset, from the origin
// the events count from. Empty where the file declares none.
std::optional<std::int32_t> launchFibreEnd(const TraceFile& file) {
    const auto& gen = file.file.gen;
    if (!gen || gen->userOffset == 0 || !file.file.fxd || !file.file.fxd->groupIndex) return std::nullopt;
    const double time = static_cast<double>(file.trace.firstSampleTime +
                                            sor::frontPanelFromFirstSample(*file.file.fxd) + gen->userOffset);
    return positionOfMetres(sor::distanceOfTime(time, file.file.fxd->groupIndex) / 100.0);
}

}  // namespace

FibreHeader fibreHeaderOf(const TraceFile& file) {
    FibreHeader h;
    if (const auto& gen = file.file.gen) {
        h.cableId = joined({gen->cableId});
        h.fibreId = joined({gen->fiberId});
        h.locationA = joined({gen->originatingLocation});
        h.locationB = joined({gen->terminatingLocation});
        h.operatorName = joined({gen->operatorName});
        h.comment = joined({gen->comment});
    }
    if (const auto& sup = file.file.sup) {
        h.instrument = joined({sup->supplier, sup->mainframeId});
        if (!joined({sup->mainframeSerial}).empty()) h.instrument += " (" + joined({sup->mainframeSerial}) + ")";
    }
    h.acquisition = acquisitionOf(file);
    const sor::FxdParams& fxd = *file.file.fxd;
    if (fxd.dateTime) h.dateTime = fxd.dateTime;
    if (fxd.acquisitionRange && fxd.groupIndex)
        h.rangeKm = sor::distanceOfTime(fxd.acquisitionRange, fxd.groupIndex) / 100000.0;
    if (const auto tenths = file.trace.normalised.averagingTimeTenthS; tenths && *tenths)
        h.averagingTimeS = *tenths / 10.0;
    return h;
}

std::string formatDateTime(std::uint32_t secondsSince1970) {
    using namespace std::chrono;
    const sys_seconds at{seconds{secondsSince1970}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld UTC", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()));
    return text;
}

std::string fibreName(const FibreHeader& header, const std::string& path) {
    const std::string name = joined({header.cableId, header.fibreId});
    return name.empty() ? std::filesystem::path(path).filename().string() : name;
}

TraceAcceptance acceptTrace(const TraceFile& file, const Limits& limits, EventSource source, LineKind line) {
    const bool analysed = source == EventSource::analysis || file.trace.events.empty();
    return acceptMeasured(file, analysed ? measureAnalysedEvents(file, line) : compareFile(file, line), analysed,
                          limits);
}

TraceAcceptance acceptMeasured(const TraceFile& file, FileComparison measured, bool analysed, const Limits& limits) {
    TraceAcceptance out;
    out.path = file.path;
    out.header = fibreHeaderOf(file);
    out.analysed = analysed;
    out.measured = std::move(measured);
    // Behind a launch fibre the link starts at its end, whatever range the
    // file's own summary measured over.
    LinkTrace trace = linkTraceOf(file);
    const std::optional<std::int32_t> launchEnd = launchFibreEnd(file);
    if (launchEnd) trace.endToEndStart = *launchEnd;
    if (launchEnd) out.measured.link = summariseLink(trace, out.measured.events);
    out.values = linkValuesOf(*file.trace.get(), out.measured.events, out.measured.link,
                              out.header.acquisition.wavelengthNm, launchEnd.has_value());
    out.verdicts = judgeLink(out.values, limits);
    return out;
}

FibreSummary fibreSummary(const std::string& path, const std::string& name, const LinkVerdicts& verdicts) {
    FibreSummary row;
    row.path = path;
    row.name = name;
    row.wavelengthNm = verdicts.wavelengthNm;
    row.outcome = verdicts.outcome;
    for (const EventVerdicts& e : verdicts.events) row.events += !e.verdicts.empty();
    row.passed = verdicts.passed;
    row.failed = verdicts.failed;
    row.notJudged = verdicts.notJudged;
    if (verdicts.worst) {
        const EventVerdicts& worst = verdicts.events[verdicts.worst->event];
        row.worstEvent = worst.event;
        row.worstVerdict = worst.verdicts[verdicts.worst->verdict];
    }
    return row;
}

CableSummary summariseCable(std::vector<FibreSummary> rows, std::size_t unreadable) {
    CableSummary sum;
    sum.unreadable = unreadable;
    sum.fibres = rows.size();
    for (const FibreSummary& row : rows) {
        sum.passed += row.outcome == Outcome::pass;
        sum.failed += row.outcome == Outcome::fail;
        sum.notJudged += row.outcome == Outcome::notJudged;
        sum.events += row.events;
        sum.verdictsPassed += row.passed;
        sum.verdictsFailed += row.failed;
        sum.verdictsNotJudged += row.notJudged;
    }
    sum.rows = std::move(rows);
    return sum;
}

}  // namespace otdr
