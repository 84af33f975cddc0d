// One event from both ends: the average (the event's loss) and the half-difference (the backscatter step).
// Assumes that a joint's true loss is the same both ways and that what one
// end reads as extra loss the other reads as gain (the shared pairs' splice
// of 0.166 dB one way and -0.064 dB the other).
#include "bidirectional_events.h"

namespace otdr::fibre {
namespace {

SeenFrom seenFrom(bool a, bool b) {
    if (a && b) return SeenFrom::both;
    if (a) return SeenFrom::endA;
    return b ? SeenFrom::endB : SeenFrom::neither;
}

EventAtWavelength atWavelength(const GroupView& view, const std::vector<DirectionalEvent>& measured,
                               std::int32_t wavelength) {
    EventAtWavelength out;
    out.wavelengthNm = wavelength;
    if (const auto m = view.memberAt(FibreDirection::aToB, wavelength)) out.ab = measured[*m];
    if (const auto m = view.memberAt(FibreDirection::bToA, wavelength)) out.ba = measured[*m];
    const std::optional<std::int32_t> ab = out.ab ? out.ab->loss : std::nullopt;
    const std::optional<std::int32_t> ba = out.ba ? out.ba->loss : std::nullopt;
    if (ab && ba) {
        out.lossDb = (static_cast<double>(*ab) + *ba) / 2000.0;
        out.asymmetryDb = (static_cast<double>(*ab) - *ba) / 2000.0;
    } else if (ab || ba) {
        out.lossDb = static_cast<double>(ab ? *ab : *ba) / 1000.0;
    }
    out.seenFrom = seenFrom(ab.has_value(), ba.has_value());
    if (out.seenFrom == SeenFrom::neither)
        out.seenFrom = seenFrom(out.ab && out.ab->reflectance, out.ba && out.ba->reflectance);
    return out;
}

}  // namespace

std::vector<FibreEvent> combineDirections(const GroupView& view, std::vector<FibreEvent> events,
                                          const DirectionalEvents& measured) {
    for (std::size_t k = 0; k < events.size(); ++k) {
        events[k].wavelengths.clear();
        for (const std::int32_t wavelength : view.wavelengths)
            events[k].wavelengths.push_back(atWavelength(view, measured[k], wavelength));
    }
    return events;
}

}  // namespace otdr::fibre
