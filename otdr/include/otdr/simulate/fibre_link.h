// A fibre link as it lies, measured from either end at any wavelength: the
// simulated traces of one fibre's bidirectional and multi-wavelength test.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "otdr/simulate/simulator.h"

namespace otdr {

// One joint of the fibre: a splice, or a connector (reflective), between
// two segments. Its loss is the light it loses, the same both ways; what a
// trace shows there also holds the step between the segments' backscatter
// (FibreLinkModel::segmentBackscatterDb).
struct FibreJoint {
    EventKind kind = EventKind::splice;  // splice or connector
    double positionM = 0.0;              // from end A, 0 < position < the fibre's length
    double lossDb = 0.0;                 // true loss, dB, >= 0, at any wavelength lossByWavelength leaves out
    // The loss at given wavelengths (nm, dB), for a bend whose loss grows
    // with the wavelength; a wavelength not listed takes lossDb.
    std::vector<std::pair<std::int32_t, double>> lossByWavelength;
    std::optional<double> reflectanceDb;  // magnitude, dB (45.0 stands for -45 dB); connectors only

    double lossAt(std::int32_t wavelengthNm) const;
};

// The fibre from end A to end B, launch and receive fibres included as the
// segments they are (a connector where each meets the link).
struct FibreLinkModel {
    double lengthM = 20000.0;
    std::vector<FibreJoint> joints;  // ascending, strictly inside the fibre
    // Each segment's backscatter coefficient at 1 ns, dB magnitude, from
    // end A: joints.size() + 1 entries, or empty for every segment at the
    // instrument's own coefficient (LinkModel::backscatterDb). A segment
    // whose coefficient is 1 dB lower backscatters 1 dB more light: the
    // trace, on its 5*log10 scale, steps up by 0.5 dB entering it, from
    // either end. So a joint entered from a segment of coefficient c1 into
    // one of c2 shows lossDb + (c2 - c1) / 2: one end sees a loss too
    // high, the other too low (a gain when c2 < c1 by more than twice the
    // loss), and their average is the true loss.
    std::vector<double> segmentBackscatterDb;
    // The fibre's attenuation at given wavelengths (nm, dB/km); a
    // wavelength not listed takes the instrument's LinkModel value.
    std::vector<std::pair<std::int32_t, double>> attenuationByWavelength;
    // The far end's reflectance, dB magnitude, as each end sees the other:
    // empty for an angled or index-matched end.
    std::optional<double> endAReflectanceDb = 14.7;
    std::optional<double> endBReflectanceDb = 14.7;
};

enum class FibreEnd { a, b };

// linkFromEnd: the simulator's model of the fibre measured from `end` by
// `instrument` (its pulse, spacing, range, start level, noise, receiver,
// front panel, wavelength, coefficient and seed; its own events, fibre
// length and launch and receive fibres are replaced: the fibre model holds
// those as its segments and joints).
// From end B the positions run from B (the fibre's length less each
// joint's) and the segments come in the other order. Each joint becomes a
// splice, a gain where the backscatter step makes the trace rise, or a
// connector, whose loss is the step the trace shows at the wavelength and
// whose reflectance is referred to the instrument's coefficient, so that
// its peak stands over the local backscatter as its true reflectance
// makes it. The start level is the instrument's less half the first
// segment's coefficient over the instrument's. Throws
// std::invalid_argument for joints out of order or outside the fibre, a
// negative loss, a reflectance on a splice, or a coefficient list of the
// wrong length.
LinkModel linkFromEnd(const FibreLinkModel& fibre, FibreEnd end, const LinkModel& instrument);

// simulateFromEnd: simulateLink(linkFromEnd(...)).
SimulatedLink simulateFromEnd(const FibreLinkModel& fibre, FibreEnd end, const LinkModel& instrument);

// fromFarEnd: a link model of splices and connectors (a LinkModel as end A
// measures it, one backscatter coefficient throughout) as its far end
// measures it: each event at the fibre's length less its position, the far
// end's reflection the same, end A's launch fibre its receive fibre and end
// A's receive fibre its launch fibre. Throws std::invalid_argument as linkFromEnd,
// and for a gain or an echo, which no fibre without backscatter steps has.
LinkModel fromFarEnd(const LinkModel& model);

}  // namespace otdr
