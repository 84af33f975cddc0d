// One fibre as each of its ends measures it: joints turned into the steps a
// trace shows from that end, segments' backscatter and wavelengths included.
#include "otdr/simulate/fibre_link.h"

#include <algorithm>
#include <stdexcept>

namespace otdr {
namespace {

template <typename Value>
std::optional<Value> atWavelength(const std::vector<std::pair<std::int32_t, Value>>& table, std::int32_t wavelengthNm) {
    for (const auto& [wavelength, value] : table)
        if (wavelength == wavelengthNm) return value;
    return std::nullopt;
}

void checkFibre(const FibreLinkModel& fibre) {
    if (!(fibre.lengthM > 0.0)) throw std::invalid_argument("the fibre has a length");
    double previous = 0.0;
    for (const FibreJoint& joint : fibre.joints) {
        if (!(joint.positionM > previous && joint.positionM < fibre.lengthM))
            throw std::invalid_argument("joints lie inside the fibre, in ascending order");
        if (joint.kind != EventKind::splice && joint.kind != EventKind::connector)
            throw std::invalid_argument("a joint is a splice or a connector");
        if (joint.kind == EventKind::splice && joint.reflectanceDb)
            throw std::invalid_argument("a splice does not reflect");
        if (!(joint.lossDb >= 0.0)) throw std::invalid_argument("a joint loses light: its loss is not negative");
        for (const auto& [wavelength, loss] : joint.lossByWavelength)
            if (!(loss >= 0.0)) throw std::invalid_argument("a joint's loss at a wavelength is not negative");
        previous = joint.positionM;
    }
    if (!fibre.segmentBackscatterDb.empty() && fibre.segmentBackscatterDb.size() != fibre.joints.size() + 1)
        throw std::invalid_argument("one backscatter coefficient per segment: one more than the joints");
}

// The coefficient of segment `k` counted from end A.
double segmentCoefficient(const FibreLinkModel& fibre, std::size_t k, double instrumentDb) {
    return fibre.segmentBackscatterDb.empty() ? instrumentDb : fibre.segmentBackscatterDb[k];
}

}  // namespace

double FibreJoint::lossAt(std::int32_t wavelengthNm) const {
    return atWavelength(lossByWavelength, wavelengthNm).value_or(lossDb);
}

LinkModel linkFromEnd(const FibreLinkModel& fibre, FibreEnd end, const LinkModel& instrument) {
    checkFibre(fibre);
    LinkModel model = instrument;
    model.fibreEndM = fibre.lengthM;
    model.events.clear();
    model.launchFibreM = model.receiveFibreM = 0.0;  // the fibre holds its launch and receive fibres as joints
    const std::int32_t wavelength = instrument.wavelengthNm;
    model.attenuationDbPerKm =
        atWavelength(fibre.attenuationByWavelength, wavelength).value_or(instrument.attenuationDbPerKm);

    const std::size_t joints = fibre.joints.size();
    const bool fromA = end == FibreEnd::a;
    // Segment s and joint j as met from this end: from B, joint j is joint
    // joints - 1 - j of end A, between segments joints - j and joints - 1 - j.
    const auto segmentMet = [&](std::size_t s) {
        return segmentCoefficient(fibre, fromA ? s : joints - s, instrument.backscatterDb);
    };
    for (std::size_t j = 0; j < joints; ++j) {
        const FibreJoint& joint = fibre.joints[fromA ? j : joints - 1 - j];
        const double before = segmentMet(j);
        const double after = segmentMet(j + 1);
        const double step = joint.lossAt(wavelength) + (after - before) / 2.0;
        LinkEvent event;
        event.positionM = fromA ? joint.positionM : fibre.lengthM - joint.positionM;
        event.lossDb = step;
        if (joint.kind == EventKind::connector) {
            event.kind = EventKind::connector;
            if (joint.reflectanceDb) event.reflectanceDb = *joint.reflectanceDb - (before - instrument.backscatterDb);
        } else {
            event.kind = step < 0.0 ? EventKind::gain : EventKind::splice;
        }
        model.events.push_back(event);
    }
    const double first = segmentMet(0);
    const double last = segmentMet(joints);
    model.startLevelDb = instrument.startLevelDb - (first - instrument.backscatterDb) / 2.0;
    const std::optional<double> farEnd = fromA ? fibre.endBReflectanceDb : fibre.endAReflectanceDb;
    model.fibreEndReflective = farEnd.has_value();
    if (farEnd) model.fibreEndReflectanceDb = *farEnd - (last - instrument.backscatterDb);
    return model;
}

SimulatedLink simulateFromEnd(const FibreLinkModel& fibre, FibreEnd end, const LinkModel& instrument) {
    return simulateLink(linkFromEnd(fibre, end, instrument));
}

LinkModel fromFarEnd(const LinkModel& model) {
    FibreLinkModel fibre;
    fibre.lengthM = model.fibreEndM;
    for (const LinkEvent& event : model.events) {
        if (event.kind != EventKind::splice && event.kind != EventKind::connector)
            throw std::invalid_argument("only splices and connectors turn round with the fibre");
        fibre.joints.push_back({event.kind, event.positionM, event.lossDb, {}, event.reflectanceDb});
    }
    std::sort(fibre.joints.begin(), fibre.joints.end(),
              [](const FibreJoint& a, const FibreJoint& b) { return a.positionM < b.positionM; });
    const std::optional<double> end =
        model.fibreEndReflective ? std::optional(model.fibreEndReflectanceDb) : std::nullopt;
    fibre.endAReflectanceDb = fibre.endBReflectanceDb = end;
    LinkModel fromB = linkFromEnd(fibre, FibreEnd::b, model);
    // End A's launch fibre is end B's receive fibre, and the other way round.
    fromB.launchFibreM = model.receiveFibreM;
    fromB.receiveFibreM = model.launchFibreM;
    return fromB;
}

}  // namespace otdr
