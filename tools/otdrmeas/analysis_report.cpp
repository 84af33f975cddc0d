// The tables and the plot of one file's detected events, beside its own table.
#include "analysis_report.h"

#include <fmt/format.h>

#include "event_report.h"
#include "marker_arguments.h"
#include "otdr/analysis/trace_file_analysis.h"
#include "otdr/compare/analysis_comparison.h"
#include "otdr/trace/positions.h"

namespace otdrmeas {
namespace {

Cell optionalText(const std::optional<std::size_t>& number) {
    if (!number) return {};
    return static_cast<std::int64_t>(*number + 1);
}

std::string markerList(const TraceRecord& record, const otdr::EventMarkers& m) {
    std::string text;
    for (std::size_t k = 0; k < m.size(); ++k)
        text += fmt::format("{}{}", k ? " " : "", otdr::indexOfPosition(record, m[k]));
    return text;
}

Table analysisTable(const otdr::TraceAnalysis& analysis, const TraceRecord& record) {
    Table table{"analysis",
                "detected events (markers as sample indices: event, line 1, line 2, peak)",
                {{"number", "no", ""},
                 {"sample", "sample", ""},
                 {"position", "position", "m", 2},
                 {"uncertainty", "+-", "m", 2},
                 {"kind", "kind", ""},
                 {"confidence", "conf", "sigma", 1},
                 {"splice_loss", "loss", "dB", 3},
                 {"reflectance", "refl", "dB", 2},
                 {"saturated", "sat", ""},
                 {"attenuation_before", "att before", "dB/km", 3},
                 {"echo_of", "echo of", ""},
                 {"markers", "markers", ""}},
                {},
                false};
    for (std::size_t k = 0; k < analysis.events.size(); ++k) {
        const otdr::AnalysedEvent& e = analysis.events[k];
        table.rows.push_back({static_cast<std::int64_t>(k + 1), e.index, metres(e.position), metres(e.uncertainty),
                              text(otdr::analysedKindName(e.kind)), e.confidence, levelDb(e.spliceLoss),
                              reflectanceDb(e.reflectance), text(e.saturated ? "yes" : "no"),
                              perKmDb(e.attenuationBefore), optionalText(e.echoOf),
                              text(markerList(record, e.measured.markers))});
    }
    return table;
}

Table comparisonTable(const otdr::AnalysisComparison& comparison, const otdr::TraceAnalysis& analysis,
                      const sor::MappedTrace& trace) {
    Table table{"comparison",
                "beside the file's own events (differences: detected less file)",
                {{"status", "status", ""},
                 {"file_number", "file no", ""},
                 {"file_position", "file position", "m", 2},
                 {"number", "no", ""},
                 {"position", "position", "m", 2},
                 {"sample_difference", "samples", ""},
                 {"position_difference", "diff", "m", 2},
                 {"loss_difference", "loss diff", "dB", 3},
                 {"reflectance_difference", "refl diff", "dB", 2}},
                {},
                false};
    for (const otdr::EventMatch& m : comparison.matches) {
        const sor::MappedEvent* file = m.fileEvent ? &trace.events[*m.fileEvent] : nullptr;
        const otdr::AnalysedEvent* found = m.analysedEvent ? &analysis.events[*m.analysedEvent] : nullptr;
        // Reflectance magnitudes: detected -45.1 dB beside the file's -45.0 is -0.1.
        table.rows.push_back({text(otdr::matchStatusName(m.status)), file ? Cell{std::int64_t{file->number}} : Cell{},
                              metres(file ? std::optional(file->position) : std::nullopt),
                              optionalText(m.analysedEvent),
                              metres(found ? std::optional(found->position) : std::nullopt),
                              m.indexDifference ? Cell{*m.indexDifference} : Cell{}, metres(m.positionDifference),
                              levelDb(m.lossDifference), reflectanceDb(m.reflectanceDifference)});
    }
    return table;
}

Table analysisSettings(const otdr::TraceAnalysis& analysis) {
    Table table{
        "settings",
        "analysis",
        {{"noise", "level noise at the start", "dB", 4}, {"thresholds", "thresholds (splice, reflectance, end)", ""}},
        {},
        true};
    table.rows.push_back({analysis.noiseLevelDb, text(otdr::describeThresholds(analysis.thresholds))});
    return table;
}

std::optional<double> percentOf(std::size_t part, std::size_t whole) {
    if (whole == 0) return std::nullopt;
    return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

std::vector<Cell> scoreCells(const otdr::AnalysisScore& s) {
    const auto count = [](std::size_t n) { return Cell{static_cast<std::int64_t>(n)}; };
    const std::optional<double> median = s.medianLossDifference();
    return {count(s.files),
            count(s.required),
            count(s.found),
            count(s.required - s.found),
            number(percentOf(s.found, s.required)),
            count(s.extra),
            number(percentOf(s.extra, s.required)),
            count(s.beyondEnd),
            count(s.filesWithEnd),
            count(s.endsWithin),
            number(percentOf(s.endsWithin, s.filesWithEnd)),
            count(s.endsMissing),
            count(s.nonReflectiveEnds),
            count(s.nonReflectiveEndsWithin),
            number(median ? std::optional(*median / 1000.0) : std::nullopt)};
}

otdr::PlotScene analysisScene(const otdr::TraceFile& file, const otdr::TraceAnalysis& analysis) {
    const TraceRecord& record = *file.trace.get();
    otdr::PlotScene scene;
    scene.title = fmt::format("{}: detected events", file.path);
    for (std::size_t k = 0; k < analysis.events.size(); ++k) {
        const otdr::AnalysedEvent& e = analysis.events[k];
        const bool beforeEnd = e.kind != otdr::AnalysedKind::pastEnd && e.kind != otdr::AnalysedKind::echo;
        otdr::addEventToScene(scene, record, e.measured, fmt::format("{}", k + 1), false,
                              beforeEnd && e.kind != otdr::AnalysedKind::fibreEnd);
        std::string note = fmt::format("{} {}", k + 1, otdr::analysedKindName(e.kind));
        if (e.spliceLoss) note += fmt::format(" {:.3f} dB", *e.spliceLoss / 1000.0);
        if (e.reflectance) note += fmt::format(" R {:.1f}", -*e.reflectance / 1000.0);
        scene.notes.push_back({e.position, note});
    }
    return scene;
}

}  // namespace

Table scoreTable(const std::string& name, const std::string& title,
                 const std::vector<std::pair<std::string, otdr::AnalysisScore>>& scores) {
    const bool single = scores.size() == 1 && scores.front().first.empty();
    Table table{name,
                title,
                {{"tables", "tables", ""},
                 {"required", "required", ""},
                 {"found", "found", ""},
                 {"missed", "missed", ""},
                 {"found_percent", "found", "%", 1},
                 {"extra", "extra", ""},
                 {"extra_percent", "extra", "%", 1},
                 {"beyond_end", "past its end", ""},
                 {"with_end", "ends", ""},
                 {"ends_within", "ends within", ""},
                 {"ends_within_percent", "ends within", "%", 1},
                 {"ends_missing", "no end", ""},
                 {"nonreflective_ends", "non-refl ends", ""},
                 {"nonreflective_ends_within", "non-refl within", ""},
                 {"median_loss_difference", "median |dloss|", "dB", 3}},
                {},
                single};
    if (!single) table.columns.insert(table.columns.begin(), Column{"family", "maker family", ""});
    for (const auto& [label, score] : scores) {
        std::vector<Cell> row = scoreCells(score);
        if (!single) row.insert(row.begin(), text(label));
        table.rows.push_back(std::move(row));
    }
    return table;
}

otdr::AnalysisThresholds thresholdsFor(const sor::SorFile& file, const std::string& overrides) {
    otdr::AnalysisThresholds t = otdr::fileThresholds(file);
    if (overrides.empty()) return t;
    // Split on every comma, so that empty fields count ("0.1,," keeps two).
    std::vector<std::string> parts(1);
    for (const char c : overrides) {
        if (c == ',')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    if (parts.size() != 3)
        throw UsageError(
            fmt::format("--thresholds '{}' must be SPLICE,REFLECTANCE,END in dB, e.g. 0.05,-65,3", overrides));
    std::int32_t* fields[3] = {&t.spliceLoss, &t.reflectance, &t.endOfFibre};
    for (std::size_t k = 0; k < 3; ++k) {
        if (parts[k].empty()) continue;  // keep the file's or the default
        std::optional<std::int32_t> units;
        std::size_t used = 0;
        try {
            units = otdr::thresholdUnits(std::stod(parts[k], &used));
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != parts[k].size() || !units)
            throw UsageError(
                fmt::format("threshold '{}' in '{}' is not a level in dB (0 < |x| <= 65.535)", parts[k], overrides));
        *fields[k] = *units;
    }
    return t;
}

AnalysisReport analysisReport(const otdr::TraceFile& file, const std::string& thresholds) {
    AnalysisReport out;
    otdr::FileAnalysis analysed = otdr::analyseFile(file, thresholdsFor(file.file, thresholds));
    out.analysis = std::move(analysed.analysis);
    out.comparison = std::move(analysed.comparison);
    out.score = otdr::scoreAnalysis(out.analysis, file);
    out.family = otdr::makerFamily(file.file);
    const TraceRecord& record = *file.trace.get();
    out.report = Report{"analyse", file.path, {analysisTable(out.analysis, record)}, {}};
    if (!file.trace.events.empty())
        out.report.tables.push_back(comparisonTable(out.comparison, out.analysis, file.trace));
    out.report.tables.push_back(linkTable(out.analysis.link));
    out.report.tables.push_back(analysisSettings(out.analysis));
    if (!file.trace.events.empty()) {
        out.report.tables.push_back(scoreTable("score", "scorecard against the file's table", {{"", out.score.score}}));
        out.report.notes.push_back(fmt::format(
            "file's events: {} found ({} within 2 samples), {} missed, {} below the file's thresholds, {} added by "
            "hand; {} detected events not in the file",
            out.comparison.found, out.comparison.foundWithinTwoSamples, out.comparison.missed,
            out.comparison.belowThresholds, out.comparison.addedByHand, out.comparison.extra));
    }
    out.scene = analysisScene(file, out.analysis);
    return out;
}

}  // namespace otdrmeas
