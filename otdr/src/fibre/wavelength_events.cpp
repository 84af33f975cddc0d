// Wavelengths side by side: a bend loses more at the longer wavelength, a splice about the same.
// Assumes that a macrobend's loss grows with the wavelength while a
// splice's barely changes between 1310 and 1550 nm (the shared 1310/1550
// pair's splices differ by at most a few hundredths of a dB).
#include "wavelength_events.h"

namespace otdr::fibre {

std::vector<FibreEvent> compareWavelengths(std::vector<FibreEvent> events, double bendThresholdDb) {
    for (FibreEvent& event : events) {
        event.lossDifferenceDb.reset();
        event.bend = false;
        if (event.wavelengths.size() < 2) continue;
        const auto& shortest = event.wavelengths.front().lossDb;
        const auto& longest = event.wavelengths.back().lossDb;
        if (!shortest || !longest) continue;
        event.lossDifferenceDb = *longest - *shortest;
        event.bend = *event.lossDifferenceDb > bendThresholdDb;
    }
    return events;
}

}  // namespace otdr::fibre
