// A simulated cable: common closures, each fibre's splices and segments, and its traces from both ends.
#include "otdr/simulate/simulated_cable.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "otdr/simulate/simulated_file.h"
#include "sorfile/sor.h"

namespace otdr {
namespace {

// A uniform draw from [low, high) by the generator's top 53 bits: the same
// numbers wherever the library is built (std::uniform_real_distribution
// is left to each standard library).
class Draw {
public:
    explicit Draw(std::uint64_t seed) : state_(seed) {}
    double operator()(double low, double high) { return low + (high - low) * unit(); }

private:
    // splitmix64: a small generator of full period, its output well mixed.
    double unit() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }
    std::uint64_t state_;
};

}  // namespace

SimulatedCable simulatedCable(const CableModel& model) {
    if (!(model.closureMinM > 0.0 && model.closureMaxM >= model.closureMinM && model.lengthM > 2 * model.closureMinM))
        throw std::invalid_argument("a cable's closures lie 0 < min <= max apart, and it is longer than two of them");
    if (!(model.slackM >= 0.0 && model.slackM < model.closureMinM / 4.0))
        throw std::invalid_argument("a closure's slack is shorter than a quarter of the closures' spacing");
    SimulatedCable cable;
    cable.model = model;
    Draw draw(model.seed);
    for (double at = draw(model.closureMinM, model.closureMaxM); at <= model.lengthM - model.closureMinM;
         at += draw(model.closureMinM, model.closureMaxM))
        cable.closuresM.push_back(at);
    for (std::size_t f = 0; f < model.fibres; ++f) {
        FibreLinkModel fibre;
        fibre.lengthM = model.lengthM;
        for (const double closure : cable.closuresM)
            fibre.joints.push_back({EventKind::splice, closure + draw(-model.slackM, model.slackM),
                                    draw(model.spliceMinDb, model.spliceMaxDb), {}, std::nullopt});
        for (std::size_t s = 0; s <= fibre.joints.size(); ++s)
            fibre.segmentBackscatterDb.push_back(80.0 + draw(-model.backscatterSpreadDb, model.backscatterSpreadDb));
        cable.fibres.push_back(std::move(fibre));
    }
    return cable;
}

LinkModel cableInstrument(const SimulatedCable& cable, std::size_t fibre, FibreEnd end) {
    const CableModel& m = cable.model;
    LinkModel model;
    model.rangeM = m.lengthM * 1.25;
    model.spacingM = m.spacingM;
    model.pulseNs = m.pulseNs;
    model.wavelengthNm = m.wavelengthNm;
    model.attenuationDbPerKm = m.wavelengthNm < 1400 ? 0.33 : 0.19;
    double worstM = 0.0;
    for (const double closure : cable.closuresM)
        worstM = std::max(worstM, end == FibreEnd::a ? closure : m.lengthM - closure);
    model.noiseLevelDb =
        noiseLevelForSnr(model.startLevelDb - model.attenuationDbPerKm * worstM / 1000.0, m.snrDb);
    model.seed = m.seed * 0x100000001B3ull + 2 * fibre + (end == FibreEnd::b ? 1 : 0) + 1;
    return calibrated(model);
}

namespace {

std::string fibreId(std::size_t fibre) {
    char id[32];
    std::snprintf(id, sizeof id, "F%04zu", fibre + 1);
    return id;
}

}  // namespace

std::string cableTraceName(const SimulatedCable& cable, std::size_t fibre, FibreEnd end) {
    return cable.model.cableId + "-" + fibreId(fibre) + (end == FibreEnd::a ? "-A.sor" : "-B.sor");
}

std::vector<std::uint8_t> cableTraceBytes(const SimulatedCable& cable, std::size_t fibre, FibreEnd end) {
    const SimulatedLink link = simulateFromEnd(cable.fibres.at(fibre), end, cableInstrument(cable, fibre, end));
    sor::SorFile file = simulatedSorFile(link);
    if (!file.gen) file.gen.emplace();
    file.gen->cableId = cable.model.cableId;
    file.gen->fiberId = fibreId(fibre);
    file.gen->originatingLocation = end == FibreEnd::a ? "A" : "B";
    file.gen->terminatingLocation = end == FibreEnd::a ? "B" : "A";
    sor::WriteResult written = sor::writeSor(file);
    if (!written.ok) throw std::runtime_error("cannot write a simulated cable's trace: " + written.error);
    return std::move(written.bytes);
}

TraceFile cableTraceFile(const SimulatedCable& cable, std::size_t fibre, FibreEnd end) {
    return loadTraceBytes(cableTraceName(cable, fibre, end), cableTraceBytes(cable, fibre, end), Retention::recordOnly);
}

}  // namespace otdr
