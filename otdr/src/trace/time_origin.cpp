// Scoring the origins a file's offsets admit by how its events sit on the trace.
#include "otdr/trace/time_origin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>

namespace otdr {
namespace {

constexpr double kRiseThresholdDb = 1.0;
constexpr double kFallThresholdDb = 3.0;
constexpr double kStepThresholdDb = 0.3;
// How much more than the format's reading another origin must score.
constexpr double kPreferenceMargin = 0.5;

enum class Feature { rise, fall, step };

// The trace's samples in dB, larger is more power, each computed from the
// file's point where it is read rather than copied for the whole trace.
struct TraceView {
    std::span<const std::uint16_t> points;
    std::int32_t scaleFactor = 1000;
    double sampleTime = 0.0;  // 100 ps per sample
    std::int64_t pulseSamples = 1;
    std::optional<double> backscatterDb;  // the backscatter term for the pulse, a positive magnitude, when given

    std::int64_t size() const { return static_cast<std::int64_t>(points.size()); }
    double levelDb(std::int64_t i) const {
        return -static_cast<double>(points[static_cast<std::size_t>(i)]) * scaleFactor / 1e6;
    }
};

// The rise that the file's own reflectance gives a reflection over the
// backscatter under this pulse, in dB on the trace's scale: the library's
// reflectance formula solved for the peak height.
std::optional<double> expectedRiseDb(const TraceView& trace, const sor::Event& event) {
    if (!trace.backscatterDb || !sor::hasReflectance(event)) return std::nullopt;
    const double reflectanceDb = -event.reflectance / 1000.0;
    return 5.0 * std::log10(1.0 + std::pow(10.0, (*trace.backscatterDb - reflectanceDb) / 10.0));
}

Feature featureOf(const sor::Event& event) {
    if (!event.code.empty() && (event.code[0] == '1' || event.code[0] == '2')) return Feature::rise;
    if (sor::isEndOfFibreEvent(event)) return Feature::fall;
    return Feature::step;
}

double thresholdOf(Feature feature) {
    switch (feature) {
        case Feature::rise: return kRiseThresholdDb;
        case Feature::fall: return kFallThresholdDb;
        case Feature::step: return kStepThresholdDb;
    }
    return kRiseThresholdDb;
}

double highest(const TraceView& trace, std::int64_t from, std::int64_t to) {
    double top = trace.levelDb(from);
    for (std::int64_t i = from + 1; i <= to; ++i) top = std::max(top, trace.levelDb(i));
    return top;
}

double median(const TraceView& trace, std::int64_t from, std::int64_t to) {
    std::vector<double> stretch;
    stretch.reserve(static_cast<std::size_t>(to - from + 1));
    for (std::int64_t i = from; i <= to; ++i) stretch.push_back(trace.levelDb(i));
    const auto middle = stretch.begin() + static_cast<std::ptrdiff_t>(stretch.size() / 2);
    std::nth_element(stretch.begin(), middle, stretch.end());
    return *middle;
}

// The least-squares line through levels[from..to], taken to `at`.
double lineAt(const TraceView& trace, std::int64_t from, std::int64_t to, std::int64_t at) {
    const double count = static_cast<double>(to - from + 1);
    const double meanIndex = 0.5 * static_cast<double>(from + to);
    double meanLevel = 0.0;
    for (std::int64_t i = from; i <= to; ++i) meanLevel += trace.levelDb(i);
    meanLevel /= count;
    double sxx = 0.0, sxy = 0.0;
    for (std::int64_t i = from; i <= to; ++i) {
        const double dx = static_cast<double>(i) - meanIndex;
        sxx += dx * dx;
        sxy += dx * (trace.levelDb(i) - meanLevel);
    }
    return meanLevel + sxy / sxx * (static_cast<double>(at) - meanIndex);
}

// The feature at sample p, or nothing when its stretches leave the trace.
std::optional<double> featureAt(const TraceView& trace, Feature feature, std::int64_t p) {
    const auto last = trace.size() - 1;
    const std::int64_t pulse = trace.pulseSamples;
    switch (feature) {
        case Feature::rise: {
            const std::int64_t before = std::max<std::int64_t>(8, 2 * pulse);
            const std::int64_t after = (pulse + 1) / 2 + 2;
            if (p - before < 0 || p + after > last) return std::nullopt;
            return highest(trace, p - 1, p + after) - highest(trace, p - before, p - 2);
        }
        case Feature::fall: {
            const std::int64_t stretch = std::max<std::int64_t>(8, 2 * pulse);
            if (p - stretch < 0 || p + pulse + 2 + stretch > last) return std::nullopt;
            return median(trace, p - stretch, p - 2) - median(trace, p + pulse + 2, p + pulse + 2 + stretch);
        }
        case Feature::step: {
            const std::int64_t stretch = std::max<std::int64_t>(16, 4 * pulse);
            if (p - stretch - 1 < 0 || p + pulse + 2 + stretch > last) return std::nullopt;
            return lineAt(trace, p - stretch - 1, p - 2, p) - lineAt(trace, p + pulse + 2, p + pulse + 2 + stretch, p);
        }
    }
    return std::nullopt;
}

std::optional<TraceView> traceView(const sor::SorFile& file, std::size_t traceIndex) {
    if (!file.fxd || !file.data || traceIndex >= file.data->traces.size()) return std::nullopt;
    const sor::FxdParams& fxd = *file.fxd;
    const std::size_t acquisition = traceIndex < fxd.pulseWidths.size() ? traceIndex : 0;
    if (fxd.pulseWidths.empty() || acquisition >= fxd.dataSpacing.size() || fxd.dataSpacing[acquisition] == 0 ||
        fxd.groupIndex == 0)
        return std::nullopt;
    const sor::DataTrace& data = file.data->traces[traceIndex];
    TraceView view;
    view.points = data.points;
    view.scaleFactor = sor::normalise(file).scaleFactors[traceIndex];
    view.sampleTime = fxd.dataSpacing[acquisition] / 10000.0;
    const double spacingCm = sor::distanceOfTime(view.sampleTime, fxd.groupIndex);
    view.pulseSamples = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::ceil(10.0 * fxd.pulseWidths[acquisition] / spacingCm)));
    if (fxd.backscatter != 0 && fxd.pulseWidths[acquisition] != 0)
        view.backscatterDb =
            fxd.backscatter / 10.0 - 10.0 * std::log10(static_cast<double>(fxd.pulseWidths[acquisition]));
    return view;
}

struct Term {
    std::int64_t value;
    const char* name;
};

std::string termName(int sign, const char* name) { return std::string(sign < 0 ? "-" : "+") + name; }

// Every signed sum of the offsets, the format's reading first, then by the
// number of offsets used; each value once.
std::vector<OriginCandidate> candidatesOf(const sor::SorFile& file) {
    const sor::FxdParams& fxd = *file.fxd;
    const std::array<Term, 3> terms{Term{fxd.frontPanelOffset, "front panel"},
                                    Term{fxd.acquisitionOffset, "acquisition offset"},
                                    Term{file.gen ? file.gen->userOffset : 0, "user offset"}};
    std::vector<OriginCandidate> candidates;
    const auto add = [&](std::int64_t value, std::string name) {
        for (const OriginCandidate& seen : candidates)
            if (seen.firstSampleTime == value) return;
        candidates.push_back({value, std::move(name), 0.0});
    };
    add(sor::formatFirstSampleTime(file), "the offsets as the format reads them");
    for (int used = 0; used <= 3; ++used) {
        for (int code = 0; code < 27; ++code) {
            const std::array<int, 3> signs{code % 3 - 1, code / 3 % 3 - 1, code / 9 - 1};
            if (std::count(signs.begin(), signs.end(), 0) != 3 - used) continue;
            std::int64_t value = 0;
            std::string name;
            for (std::size_t t = 0; t < terms.size(); ++t) {
                if (signs[t] == 0 || terms[t].value == 0) continue;
                value += signs[t] * terms[t].value;
                if (!name.empty()) name += ' ';
                name += termName(signs[t], terms[t].name);
            }
            if (name.empty() && used > 0) continue;
            add(value, name.empty() ? "the first sample" : name);
        }
    }
    return candidates;
}

}  // namespace

std::string TimeOrigin::explanation() const {
    if (evidentialEvents == 0)
        return "origin: " + name +
               "; no event stands out enough on the trace to decide where the event times count from";
    char text[160];
    std::snprintf(text, sizeof text, "; %.1f of %d events that stand out on the trace sit on their features", score,
                  evidentialEvents);
    std::string line = "origin: " + name + text;
    if (!fits) line += "; no origin the offsets admit fits the events";
    return line;
}

const char* TimeOrigin::fitsText() const {
    if (evidentialEvents == 0) return "undecided";
    return fits ? "yes" : "no: measured by the window rule";
}

TimeOrigin chooseTimeOrigin(const sor::SorFile& file, std::size_t traceIndex) {
    TimeOrigin origin;
    origin.firstSampleTime = sor::formatFirstSampleTime(file);
    origin.name = "the offsets as the format reads them";
    const std::optional<TraceView> trace = traceView(file, traceIndex);
    if (!trace || !file.keyEvents || file.keyEvents->events.empty()) return origin;
    origin.candidates = candidatesOf(file);

    const auto& events = file.keyEvents->events;
    std::vector<std::vector<double>> features(events.size());
    for (std::size_t k = 0; k < events.size(); ++k) {
        const Feature feature = featureOf(events[k]);
        double best = thresholdOf(feature);
        // A reflection or the fibre end shows on any trace, so one that no
        // candidate puts on its feature is evidence against them all; a
        // step may be too small to show. An event that no candidate puts
        // where its feature can be judged (its stretches inside the trace:
        // the front connector on the first sample, an end the trace was cut
        // short at) says nothing.
        bool evidential = false;
        bool judged = false;
        for (const OriginCandidate& candidate : origin.candidates) {
            const double sample =
                (static_cast<double>(events[k].time) - static_cast<double>(candidate.firstSampleTime)) /
                trace->sampleTime;
            const std::optional<double> value =
                std::isfinite(sample) && std::abs(sample) < 1e15
                    ? featureAt(*trace, feature, static_cast<std::int64_t>(std::llround(sample)))
                    : std::nullopt;
            features[k].push_back(value.value_or(0.0));
            judged = judged || value.has_value();
            if (value && *value >= best) {
                best = *value;
                evidential = true;
            }
        }
        // A reflection whose own reflectance gives it a rise under the
        // threshold may not stand out of the noise, as a small step may not.
        const std::optional<double> expected =
            feature == Feature::rise ? expectedRiseDb(*trace, events[k]) : std::nullopt;
        const bool shows =
            feature == Feature::fall || (feature == Feature::rise && !(expected && *expected < thresholdOf(feature)));
        evidential = evidential || (judged && shows);
        if (!evidential) continue;
        ++origin.evidentialEvents;
        for (std::size_t c = 0; c < origin.candidates.size(); ++c)
            origin.candidates[c].score += std::clamp(features[k][c] / best, 0.0, 1.0);
    }
    if (origin.evidentialEvents == 0) return origin;

    const OriginCandidate& formatReading = origin.candidates.front();
    const OriginCandidate& best =
        *std::max_element(origin.candidates.begin(), origin.candidates.end(),
                          [](const OriginCandidate& a, const OriginCandidate& b) { return a.score < b.score; });
    const OriginCandidate& chosen = best.score >= formatReading.score + kPreferenceMargin ? best : formatReading;
    origin.firstSampleTime = chosen.firstSampleTime;
    origin.name = chosen.name;
    origin.score = chosen.score;
    origin.fits = chosen.score >= 0.5 * origin.evidentialEvents;
    return origin;
}

}  // namespace otdr
