// Each section's attenuation on each trace, averaged over the two ends, and compared across wavelengths.
// Assumes that a section's attenuation reads the same from both ends to
// within the noise (the shared pairs' sections agree to 0.01 dB/km), so
// that the average only narrows the noise.
#include "fibre_sections.h"

#include <algorithm>

#include "directional_events.h"
#include "otdr/measure/measurements.h"
#include "otdr/measure/reflection.h"
#include "otdr/trace/positions.h"

namespace otdr::fibre {
namespace {

// The section's loss per km on one member, 0.001 dB/km.
std::optional<std::int32_t> attenuationOn(const GroupView& view, const FibreEvent& from, const FibreEvent& to,
                                          std::size_t member) {
    const FibreTrace& trace = view.traceOf(member);
    const TraceRecord& record = trace.record();
    const bool mirrored = view.members()[member].alignment.mirrored;
    // On the trace's own axis the nearer event is `to` for a mirrored member.
    const FibreEvent& nearEvent = mirrored ? to : from;
    const FibreEvent& farEvent = mirrored ? from : to;
    const std::int32_t nearAt = positionOnTrace(view, nearEvent, member);
    const std::int32_t farAt = positionOnTrace(view, farEvent, member);
    const std::int64_t last = lastIndex(record);
    const std::int64_t deadZone = pulseSamples(record) + kDeadZoneSamples;
    const auto index = [&](std::int32_t position) { return indexOfPosition(record, position); };
    const std::int32_t nearGuard = nearEvent.ownEvents[member] ? 0 : view.tolerance;
    const std::int32_t farGuard = farEvent.ownEvents[member] ? 0 : view.tolerance;
    const std::int64_t first = std::max(fibreStartOf(trace), index(nearAt + nearGuard) + deadZone);
    const std::int64_t final = std::min(last, index(farAt - farGuard) - kGuardSamples);
    if (final - first + 1 < kLeastLineSamples) return std::nullopt;
    const SectionMeasurement section =
        measureSection(record, positionOfIndex(record, first), positionOfIndex(record, final), LineKind::leastSquares);
    // Past the trace's fibre end, only where the line stands clear of the trace's level there.
    if (trace.fibreEnd && positionOfIndex(record, final) > trace.endPosition()) {
        const double level =
            lineLevelAt(LineKind::leastSquares, section.result.slope, section.result.refLevel, 0, final);
        if (!trace.levelPastEnd || !(level >= *trace.levelPastEnd + kAbovePastEnd)) return std::nullopt;
    }
    return present(section.result.lossPerKm);
}

FibreRole roleOf(const FibreEvent& from, const FibreEvent& to) {
    if (to.role == FibreRole::launchFibre || to.role == FibreRole::launchConnector) return FibreRole::launchFibre;
    if (from.role == FibreRole::receiveConnector || from.role == FibreRole::receiveFibre)
        return FibreRole::receiveFibre;
    return FibreRole::link;
}

SectionAtWavelength atWavelength(const GroupView& view, const FibreEvent& from, const FibreEvent& to,
                                 std::int32_t wavelength) {
    SectionAtWavelength out;
    out.wavelengthNm = wavelength;
    if (const auto m = view.memberAt(FibreDirection::aToB, wavelength))
        out.attenuationAb = attenuationOn(view, from, to, *m);
    if (const auto m = view.memberAt(FibreDirection::bToA, wavelength))
        out.attenuationBa = attenuationOn(view, from, to, *m);
    if (out.attenuationAb && out.attenuationBa)
        out.attenuationDbPerKm = (static_cast<double>(*out.attenuationAb) + *out.attenuationBa) / 2000.0;
    else if (out.attenuationAb || out.attenuationBa)
        out.attenuationDbPerKm =
            static_cast<double>(out.attenuationAb ? *out.attenuationAb : *out.attenuationBa) / 1000.0;
    return out;
}

}  // namespace

std::vector<FibreSection> measureSections(const GroupView& view, const std::vector<FibreEvent>& events,
                                          double bendRatio) {
    std::vector<FibreSection> sections;
    for (std::size_t k = 0; k + 1 < events.size(); ++k) {
        FibreSection section;
        section.from = k;
        section.to = k + 1;
        section.role = roleOf(events[k], events[k + 1]);
        section.lengthM = static_cast<double>(std::int64_t{events[k + 1].position} - events[k].position) / 100.0;
        for (const std::int32_t wavelength : view.wavelengths)
            section.wavelengths.push_back(atWavelength(view, events[k], events[k + 1], wavelength));
        if (section.wavelengths.size() >= 2) {
            const auto& shortest = section.wavelengths.front().attenuationDbPerKm;
            const auto& longest = section.wavelengths.back().attenuationDbPerKm;
            if (shortest && longest && *shortest > 0.0 && *longest > 0.0) {
                section.attenuationRatio = *longest / *shortest;
                section.bend = *section.attenuationRatio > bendRatio;
            }
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

}  // namespace otdr::fibre
