// One fibre's traces analysed together: the stages in order.
#include "otdr/fibre/fibre_analysis.h"

#include <utility>

#include "fibre_sections.h"
#include "group_events.h"
#include "group_view.h"
#include "link_figures.h"

namespace otdr {

const char* seenFromName(SeenFrom seen) {
    switch (seen) {
        case SeenFrom::both: return "both";
        case SeenFrom::endA: return "A";
        case SeenFrom::endB: return "B";
        case SeenFrom::neither: return "neither";
    }
    return "neither";
}

const char* fibreEventKindName(FibreEventKind kind) {
    switch (kind) {
        case FibreEventKind::splice: return "splice";
        case FibreEventKind::reflective: return "reflective";
        case FibreEventKind::fibreEnd: return "end";
    }
    return "splice";
}

const char* fibreRoleName(FibreRole role) {
    switch (role) {
        case FibreRole::link: return "link";
        case FibreRole::launchConnector: return "launch connector";
        case FibreRole::receiveConnector: return "receive connector";
        case FibreRole::launchFibre: return "launch fibre";
        case FibreRole::receiveFibre: return "receive fibre";
    }
    return "link";
}

namespace {

// A plain decimal ("12", "1.5"): its value and the text after it; no
// locale, sign or exponent (a length or an event number has none).
std::optional<std::pair<double, std::string>> leadingDecimal(const std::string& text) {
    std::size_t k = 0;
    double value = 0.0, scale = 1.0;
    bool digits = false, point = false;
    for (; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        digits = true;
        if (k > 12) return std::nullopt;  // no setting needs more digits, and the value stays exact
        if (point) scale /= 10.0;
        value = point ? value + (c - '0') * scale : value * 10.0 + (c - '0');
    }
    if (!digits) return std::nullopt;
    return std::pair(value, text.substr(k));
}

}  // namespace

std::optional<EndFibreSetting> endFibreSettingOf(const std::string& text) {
    using How = EndFibreSetting::How;
    if (text == "auto") return EndFibreSetting{};
    if (text == "none") return EndFibreSetting{How::none, 0.0, 0};
    const auto decimal = leadingDecimal(text);
    if (!decimal) return std::nullopt;
    const auto& [number, unit] = *decimal;
    if (unit.empty() && text.find('.') == std::string::npos && number >= 1.0 && number <= 1e6)
        return EndFibreSetting{How::event, 0.0, static_cast<std::size_t>(number)};
    const double metres = unit == "km" ? number * 1000.0 : unit == "m" ? number : -1.0;
    if (metres < 0.0 || metres > 1e6) return std::nullopt;
    return EndFibreSetting{How::length, metres, 0};
}

FibreAnalysis analyseFibre(std::span<const FibreTrace> traces, const TraceGroup& group, const FibreOptions& options) {
    const fibre::GroupView view = fibre::viewOf(traces, group);
    fibre::GroupEvents found = fibre::groupEvents(view, options);

    FibreAnalysis analysis;
    analysis.group = group;
    analysis.wavelengths = view.wavelengths;
    analysis.tolerance = view.tolerance;
    analysis.sections = fibre::measureSections(view, found.events, options.sectionBendRatio);
    analysis.links = fibre::linkFigures(view, found.events, found.measured, found.launch, found.receive);
    analysis.launch = std::move(found.launch);
    analysis.receive = std::move(found.receive);
    analysis.events = std::move(found.events);
    return analysis;
}

}  // namespace otdr
