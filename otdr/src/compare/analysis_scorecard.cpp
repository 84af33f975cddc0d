// The analysis scored against the instrument's table: required events found,
// extras, the fibre end, loss differences.
#include "otdr/compare/analysis_scorecard.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace otdr {
namespace {

// 0.1 dB in level units: an instrument event of this loss or more is one
// the analysis must find.
constexpr std::int32_t kRequiredLoss = 100;

bool atLaunch(std::int32_t position, std::int32_t tolerance) { return position <= tolerance; }

std::int32_t toleranceOf(const sor::MappedEvent& e, const ScoreTolerances& t) {
    return e.reflective || e.endOfFibre ? t.reflective : t.nonReflective;
}

std::int32_t toleranceOf(const AnalysedEvent& e, const ScoreTolerances& t) {
    return e.kind == AnalysedKind::loss || e.kind == AnalysedKind::gain ? t.nonReflective : t.reflective;
}

bool counts(const AnalysedEvent& e) {
    return e.kind == AnalysedKind::loss || e.kind == AnalysedKind::gain || e.kind == AnalysedKind::reflective;
}

std::string trimmed(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\0' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t from = 0, to = text.size();
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    std::string out;
    for (std::size_t k = from; k < to; ++k)
        if (!blank(text[k]) || !blank(out.empty() ? 'x' : out.back())) out += blank(text[k]) ? ' ' : text[k];
    return out.empty() ? "(blank)" : out;
}

}  // namespace

ScoreTolerances scoreTolerances(const TraceRecord& record) {
    const std::int64_t spacing = std::max(record.sampleSpacing, 0);
    const std::int64_t pulseLength = std::int64_t{std::max(record.pulseWidth, 0)} * 10;  // 0.01 m
    const std::int64_t reflective = std::max<std::int64_t>(2 * spacing, 100);
    const auto clamp = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
    };
    ScoreTolerances t;
    t.reflective = clamp(reflective);
    t.nonReflective = clamp(std::max(reflective, (pulseLength * 15 + 50) / 100));
    t.nonReflectiveEnd = clamp(std::max(reflective, (pulseLength + 1) / 2));
    return t;
}

AnalysisScore& AnalysisScore::operator+=(const AnalysisScore& o) {
    files += o.files;
    required += o.required;
    found += o.found;
    extra += o.extra;
    beyondEnd += o.beyondEnd;
    filesWithEnd += o.filesWithEnd;
    endsWithin += o.endsWithin;
    endsMissing += o.endsMissing;
    nonReflectiveEnds += o.nonReflectiveEnds;
    nonReflectiveEndsWithin += o.nonReflectiveEndsWithin;
    lossDifferences.insert(lossDifferences.end(), o.lossDifferences.begin(), o.lossDifferences.end());
    return *this;
}

std::optional<double> AnalysisScore::medianLossDifference() const {
    if (lossDifferences.empty()) return std::nullopt;
    std::vector<std::int64_t> sizes;
    for (const std::int32_t d : lossDifferences) sizes.push_back(std::llabs(std::int64_t{d}));
    std::sort(sizes.begin(), sizes.end());
    const std::size_t n = sizes.size();
    return n % 2 ? static_cast<double>(sizes[n / 2])
                 : (static_cast<double>(sizes[n / 2 - 1]) + static_cast<double>(sizes[n / 2])) / 2.0;
}

FileScore scoreAnalysis(const TraceAnalysis& analysis, const TraceFile& file) {
    FileScore out;
    const std::vector<sor::MappedEvent>& table = file.trace.events;
    if (table.empty()) return out;
    const ScoreTolerances t = scoreTolerances(*file.trace.get());
    AnalysisScore& s = out.score;
    s.files = 1;
    const auto end = std::find_if(table.begin(), table.end(), [](const sor::MappedEvent& e) { return e.endOfFibre; });
    const std::int32_t endPosition =
        end != table.end() ? end->position : std::max_element(table.begin(), table.end(), [](auto& a, auto& b) {
                                                 return a.position < b.position;
                                             })->position;
    const bool hasEnd = end != table.end();

    // Required events, paired with detected ones nearest first.
    struct Pair {
        std::int64_t distance;
        std::size_t file, analysed;
    };
    std::vector<Pair> pairs;
    std::vector<std::size_t> required;
    for (std::size_t f = 0; f < table.size(); ++f) {
        const sor::MappedEvent& e = table[f];
        const std::int32_t within = toleranceOf(e, t);
        if ((hasEnd && e.position > endPosition) || atLaunch(e.position, within) || e.outOfRange) continue;
        if (!e.endOfFibre && !e.reflective && !(e.loss && std::abs(*e.loss) >= kRequiredLoss)) continue;
        required.push_back(f);
        for (std::size_t a = 0; a < analysis.events.size(); ++a) {
            const std::int64_t d = std::llabs(std::int64_t{analysis.events[a].position} - e.position);
            if (d <= within) pairs.push_back({d, f, a});
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.distance < y.distance; });
    std::vector<std::optional<std::size_t>> matchOf(table.size());
    std::vector<bool> taken(analysis.events.size(), false);
    for (const Pair& p : pairs)
        if (!matchOf[p.file] && !taken[p.analysed]) {
            matchOf[p.file] = p.analysed;
            taken[p.analysed] = true;
        }
    s.required = required.size();
    for (const std::size_t f : required) {
        if (!matchOf[f]) {
            out.missed.push_back(f);
            continue;
        }
        ++s.found;
        const AnalysedEvent& a = analysis.events[*matchOf[f]];
        if (!table[f].endOfFibre && a.spliceLoss && table[f].loss)
            s.lossDifferences.push_back(*a.spliceLoss - *table[f].loss);
    }

    for (std::size_t a = 0; a < analysis.events.size(); ++a) {
        const AnalysedEvent& e = analysis.events[a];
        const std::int32_t within = toleranceOf(e, t);
        if (!counts(e) || atLaunch(e.position, within)) continue;
        const bool beside = std::any_of(table.begin(), table.end(), [&](const sor::MappedEvent& f) {
            return std::llabs(std::int64_t{f.position} - e.position) <= within;
        });
        if (beside) continue;
        if (e.position > endPosition) {
            ++s.beyondEnd;
        } else {
            ++s.extra;
            out.extras.push_back(a);
        }
    }

    if (hasEnd) {
        s.filesWithEnd = 1;
        const bool nonReflective = !end->reflective;
        s.nonReflectiveEnds = nonReflective ? 1 : 0;
        if (!analysis.fibreEnd) {
            s.endsMissing = 1;
        } else {
            out.endDifference = analysis.events[*analysis.fibreEnd].position - end->position;
            const bool within =
                std::llabs(std::int64_t{*out.endDifference}) <= (nonReflective ? t.nonReflectiveEnd : t.reflective);
            s.endsWithin = within ? 1 : 0;
            s.nonReflectiveEndsWithin = within && nonReflective ? 1 : 0;
        }
    }
    return out;
}

std::string makerFamily(const sor::SorFile& file) {
    if (!file.sup) return "(blank) / (blank)";
    return trimmed(file.sup->supplier) + " / " + trimmed(file.sup->moduleId);
}

}  // namespace otdr
