// The simulated link: backscatter with attenuation and event losses, the
// reflections, the pulse's smoothing, the receiver's clipping, noise and
// quantisation into level samples and linear words.
#include "otdr/simulate/simulator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "noise.h"

namespace otdr {
namespace {

// The receiver: an 8-bit converter accumulated N = 16 * 16 * 4096 = 2^20
// times, so one linear word counts 2^24 / N = 16 units of linear power and
// the record's segment scale brings the words back to that unit.
constexpr std::int16_t kCountA = 16;
constexpr std::int16_t kCountB = 16;
constexpr std::uint32_t kCountC = 4096;
constexpr double kPowerPerWord = 16.0;
constexpr double kFullScaleWords = 255.0 * 16.0 * 16.0 * 4096.0;

// Fine cells per sample for the pulse integration, so that a reflection and
// a step fall between samples as they do on a real fibre.
constexpr int kCellsPerSample = 8;

// The receiver's response is a single pole whose time constant is this
// fraction of the pulse: the top of a reflection then reaches its full
// height to 1 - e^-8, well below what a measurement resolves.
constexpr double kReceiverTimeConstantPerPulse = 1.0 / 8.0;

double powerOfLevelDb(double levelDb) { return std::pow(10.0, levelDb / 5.0); }

double levelDbOfPower(double power) { return 5.0 * std::log10(power); }

double positionUnits(double metres) { return metres * 100.0; }

void checkModel(const LinkModel& model) {
    if (!(model.spacingM >= 0.01 && model.spacingM <= 100.0))
        throw std::invalid_argument("the sample spacing must lie between 0.01 m and 100 m");
    if (!(model.fibreEndM > 0.0 && model.fibreEndM <= model.rangeM))
        throw std::invalid_argument("the fibre end must lie within the acquisition range");
    if (model.rangeM / model.spacingM > 400000.0)
        throw std::invalid_argument("the acquisition range holds too many samples (at most 400000)");
    if (model.pulseNs < 1 || model.pulseNs > 20000)
        throw std::invalid_argument("the pulse width must lie between 1 ns and 20000 ns");
    if (!(model.startLevelDb > model.noiseLevelDb && model.startLevelDb < levelDbOfPower(kFullScaleWords * 16.0)))
        throw std::invalid_argument("the start level must lie between the noise level and the receiver's full scale");
    for (const LinkEvent& event : model.events) {
        if (event.kind == EventKind::echo) {
            if (!(event.positionM > 0.0 && event.positionM < model.rangeM && event.lossDb == 0.0 &&
                  event.reflectanceDb))
                throw std::invalid_argument("an echo lies within the range, reflects and has no loss");
            continue;
        }
        if (!(event.positionM > 0.0 && event.positionM < model.fibreEndM))
            throw std::invalid_argument("every event but an echo must lie between 0 m and the fibre end");
        if (event.kind == EventKind::gain && !(event.lossDb < 0.0))
            throw std::invalid_argument("a gain steps the trace up: its loss is negative");
    }
}

// The ideal, unsmoothed backscatter power over the fine cells, with the
// energy of each reflection added to the cell where it starts.
std::vector<double> idealPowerCells(const SimulatedLink& link, double cellM, std::size_t cellCount) {
    std::vector<double> cells(cellCount, 0.0);
    for (std::size_t j = 0; j < cellCount; ++j) {
        const double centreM = (static_cast<double>(j) + 0.5) * cellM;
        if (centreM < link.model.fibreEndM) cells[j] = powerOfLevelDb(link.idealLevelDb(centreM));
    }
    const double pulseM = pulseLengthM(link.model.pulseNs);
    const double bscDb = link.trace.record.bscLevel / 1000.0;
    for (const LinkEvent& event : link.events) {
        if (!event.reflectanceDb) continue;
        // A reflection of reflectance R adds 10^((bsc - R)/10) times the
        // backscatter at its foot for the length of the pulse: the relation
        // by which the reflectance is measured.
        const double peakPower =
            powerOfLevelDb(link.idealLevelDb(event.positionM)) * std::pow(10.0, (bscDb - *event.reflectanceDb) / 10.0);
        const auto cell = static_cast<std::size_t>(std::ceil(event.positionM / cellM));
        if (cell < cellCount) cells[cell] += peakPower * pulseM / cellM;
    }
    return cells;
}

// Each sample sees the backscatter of the pulse's length behind it: the
// running integral of the cells over [x - pulse, x], divided by the pulse.
std::vector<double> pulseSmoothed(const std::vector<double>& cells, double cellM, double spacingM, double pulseM,
                                  std::size_t sampleCount) {
    std::vector<double> cumulative(cells.size() + 1, 0.0);
    for (std::size_t j = 0; j < cells.size(); ++j) cumulative[j + 1] = cumulative[j] + cells[j] * cellM;
    // Before the trace the fibre continues at its start level, so the trace
    // opens on plain backscatter.
    const auto integralTo = [&](double x) {
        if (x <= 0.0) return x * cells.front();
        const double cell = std::min(x / cellM, static_cast<double>(cells.size()));
        const auto whole = static_cast<std::size_t>(cell);
        const double part = whole < cells.size() ? (cell - static_cast<double>(whole)) * cells[whole] * cellM : 0.0;
        return cumulative[whole] + part;
    };
    std::vector<double> samples(sampleCount);
    for (std::size_t i = 0; i < sampleCount; ++i) {
        const double x = static_cast<double>(i) * spacingM;
        samples[i] = (integralTo(x) - integralTo(x - pulseM)) / pulseM;
    }
    return samples;
}

void applyReceiverResponse(std::vector<double>& samples, double spacingM, double pulseM) {
    const double timeConstantM = pulseM * kReceiverTimeConstantPerPulse;
    const double gain = 1.0 - std::exp(-spacingM / timeConstantM);
    double state = samples.front();
    for (double& sample : samples) {
        state += gain * (sample - state);
        sample = state;
    }
}

// The receiver noise, sample by sample: white, or through a single pole of
// `correlationPulses` pulse lengths scaled back to unit rms (a pole of gain
// g leaves g / (2 - g) of a white noise's variance).
std::vector<double> receiverNoise(std::uint64_t seed, std::size_t count, double spacingM, double pulseM,
                                  double correlationPulses) {
    GaussianNoise noise(seed);
    std::vector<double> out(count);
    if (!(correlationPulses > 0.0)) {
        for (double& n : out) n = noise.next();
        return out;
    }
    const double gain = 1.0 - std::exp(-spacingM / (correlationPulses * pulseM));
    const double scale = std::sqrt((2.0 - gain) / gain);
    double state = noise.next() / scale;
    for (double& n : out) {
        state += gain * (noise.next() - state);
        n = state * scale;
    }
    return out;
}

// The receiver's recovery after the stretches it saturates on: a share of
// the full-scale power decaying from each stretch's last sample.
void addRecovery(std::vector<double>& power, const ReceiverModel& receiver, double fullScalePower, double spacingM,
                 double pulseM) {
    if (!(receiver.recoveryShare > 0.0) || !(receiver.recoveryPulses > 0.0)) return;
    const double decay = std::exp(-spacingM / (receiver.recoveryPulses * pulseM));
    double tail = 0.0;
    for (double& p : power) {
        if (p >= fullScalePower) {
            tail = receiver.recoveryShare * fullScalePower;
            continue;
        }
        p += tail;
        tail *= decay;
    }
}

// The receiver clips at its full scale, adds its noise, and the instrument
// stores the power as a level and as an accumulated linear word.
void quantise(SimulatedLink& link, std::vector<double> power) {
    const ReceiverModel& receiver = link.model.receiver;
    const double noisePower = powerOfLevelDb(link.model.noiseLevelDb);
    const double fullScalePower = kFullScaleWords * kPowerPerWord;
    const double spacingM = link.trace.record.sampleSpacing / 100.0;
    const double pulseM = pulseLengthM(link.model.pulseNs);
    addRecovery(power, receiver, fullScalePower, spacingM, pulseM);
    const std::vector<double> noise =
        receiverNoise(link.model.seed, power.size(), spacingM, pulseM, receiver.noiseCorrelationPulses);
    const std::optional<double> floor =
        receiver.floorDb ? std::optional(noisePower * std::pow(10.0, -*receiver.floorDb / 5.0)) : std::nullopt;
    link.trace.levels.resize(power.size());
    link.trace.linear.resize(power.size());
    for (std::size_t i = 0; i < power.size(); ++i) {
        const double received = std::min(power[i] + noisePower * noise[i], fullScalePower);
        // Below the noise the level shows the noise's magnitude, as the
        // logarithm of a detector's rectified output does; or, with a
        // floor, the converter's floor where the power falls under it.
        const double shown = floor ? std::max(received, *floor) : std::max(std::abs(received), 1.0);
        const double level = std::round(1000.0 * levelDbOfPower(std::max(shown, 1.0)));
        link.trace.levels[i] = static_cast<std::uint16_t>(std::clamp(level, 0.0, 65535.0));
        link.trace.linear[i] = static_cast<std::uint32_t>(std::round(std::max(received, 0.0) / kPowerPerWord));
    }
}

void fillRecord(SimulatedLink& link, std::size_t sampleCount, std::int32_t spacing) {
    TraceRecord& record = link.trace.record;
    record.distStart = 0;
    record.distEnd = static_cast<std::int32_t>(sampleCount - 1) * spacing;
    record.sampleSpacing = spacing;
    record.pulseWidth = link.model.pulseNs;
    record.startLevel = static_cast<std::int32_t>(std::lround(1000.0 * link.idealLevelDb(0.0)));
    record.bscLevel = bscLevelFor(link.model.backscatterDb, link.model.pulseNs);
    record.dataFlag = 1;
    record.calcMode = 0;
    record.segCount = 1;
    record.linShift = 0;
    SegmentEntry& row = record.segments[0];
    row.firstIndex = 0;
    row.lastIndex = static_cast<std::int32_t>(sampleCount - 1);
    row.countA = kCountA;
    row.countB = kCountB;
    row.countC = kCountC;
    row.countD = 1;
    row.baseline = 0;
    row.levelOffset = 0;
    row.scaleShift = 0;
    record.traceKind = 0;
    record.gainMode = 0;
}

// Integral in metres of the ideal backscatter power over [fromM, toM],
// piece by piece between events, where the level falls linearly.
double backscatterIntegral(const SimulatedLink& link, double fromM, double toM) {
    std::vector<double> edges{fromM};
    for (const LinkEvent& event : link.events)
        if (event.positionM > fromM && event.positionM < toM) edges.push_back(event.positionM);
    edges.push_back(std::min(toM, link.model.fibreEndM));
    const double fallPerM = link.model.attenuationDbPerKm / 1000.0;
    double total = 0.0;
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
        const double length = edges[k + 1] - edges[k];
        if (length <= 0.0) continue;
        // Just after the piece's start, so that a step at the edge counts.
        const double startPower = powerOfLevelDb(link.idealLevelDb(std::nextafter(edges[k], toM)));
        const double decay = fallPerM * std::log(10.0) / 5.0;  // power falls as e^(-decay x)
        total += decay > 0.0 ? startPower * (1.0 - std::exp(-decay * length)) / decay : startPower * length;
    }
    return total;
}

}  // namespace

std::int32_t bscLevelFor(double backscatterDb, std::int32_t pulseNs) {
    return static_cast<std::int32_t>(std::lround(1000.0 * backscatterDb - 10000.0 * std::log10(pulseNs)));
}

double pulseLengthM(std::int32_t pulseNs) { return pulseNs * 0.1; }

double clipLevelDb() { return levelDbOfPower(kFullScaleWords * kPowerPerWord); }

double SimulatedLink::idealLevelDb(double positionM) const {
    double level = model.startLevelDb - model.attenuationDbPerKm * positionM / 1000.0;
    for (const LinkEvent& event : events)
        if (event.positionM < positionM) level -= event.lossDb;
    return level;
}

double SimulatedLink::localSnrDb(double positionM) const {
    return 2.0 * (idealLevelDb(positionM) - model.noiseLevelDb);
}

double noiseLevelForSnr(double levelDb, double snrDb) { return levelDb - snrDb / 2.0; }

double SimulatedLink::trueReturnLossDb(double nearM, double farM) const {
    const double nearPower = powerOfLevelDb(idealLevelDb(nearM));
    const double bscDb = trace.record.bscLevel / 1000.0;
    double ratio = std::pow(10.0, -bscDb / 10.0) * backscatterIntegral(*this, nearM, farM) /
                   (nearPower * pulseLengthM(model.pulseNs));
    for (const LinkEvent& event : events)
        if (event.reflectanceDb && event.positionM >= nearM && event.positionM < farM)
            ratio += powerOfLevelDb(idealLevelDb(event.positionM)) / nearPower *
                     std::pow(10.0, -*event.reflectanceDb / 10.0);
    return -10.0 * std::log10(ratio);
}

SimulatedLink simulateLink(const LinkModel& model) {
    checkModel(model);
    SimulatedLink link;
    link.model = model;
    link.events = model.events;
    link.events.push_back({EventKind::fibreEnd, model.fibreEndM, 0.0,
                           model.fibreEndReflective ? std::optional(model.fibreEndReflectanceDb) : std::nullopt});
    // Stable, so that the fibre end stays after an echo at its very position.
    std::stable_sort(link.events.begin(), link.events.end(),
                     [](const LinkEvent& a, const LinkEvent& b) { return a.positionM < b.positionM; });

    const auto spacing = static_cast<std::int32_t>(std::lround(positionUnits(model.spacingM)));
    const double spacingM = spacing / 100.0;
    const auto sampleCount = static_cast<std::size_t>(std::floor(model.rangeM / spacingM)) + 1;
    fillRecord(link, sampleCount, spacing);

    const double cellM = spacingM / kCellsPerSample;
    const double pulseM = pulseLengthM(model.pulseNs);
    const std::vector<double> cells = idealPowerCells(link, cellM, sampleCount * kCellsPerSample);
    std::vector<double> power = pulseSmoothed(cells, cellM, spacingM, pulseM, sampleCount);
    applyReceiverResponse(power, spacingM, pulseM);
    quantise(link, std::move(power));
    return link;
}

// Measured on the sample files (build/ci/tests/otdr/trace_statistics prints
// each file's figures; tests/otdr/simulator_calibration_test.cpp holds the
// simulated ones beside them):
// - the noise's correlation: its residual about a line over 4 pulses is
//   2.4 to 2.9 times what its sample-to-sample differences give on the
//   500 ns traces of the FTBx-730 modules (20 samples a pulse), 2.9 to 3.4
//   under their 2500 ns (49), 3.5 under 100 ns (FTB-7400, 8), 5.8 to 6.8
//   under 1 us (CMA4500, 49), 1.4 to 1.6 under 50 ns (DASDAE, 19): about a
//   single pole of a third of a pulse, not white noise (1);
// - the floor past the fibre end: on the FTBx traces 27% to 78% of the
//   samples there lie on it, and over it the levels' 90%, 99% and 99.9%
//   quantiles stand 1.0 to 1.7 and 0.3 to 0.8 dB apart, as a Gaussian noise
//   clipped near 0 shows (1.3 and 0.6); its 90% quantile 3.5 to 9 dB over
//   the floor, the noise's rms 6.7 dB over it on the 500 ns traces;
// - the recovery: 5 pulses after a saturated end reflection the trace
//   stands 0.4e-5 to 4e-5 of the full scale's power (FTBx 500 ns, MAX-730C
//   10 ns, Noyes 30 ns), falling by e over 3 to 10 pulses.
// The receiver's response to the signal, a single pole of an eighth of the
// pulse, lies within the isolated reflections' rise times: 10% to 90% over
// 0.15 to 0.26 pulse under 500 ns, 0.1 to 0.3 under 2500 ns.
ReceiverModel measuredReceiver() {
    ReceiverModel receiver;
    receiver.noiseCorrelationPulses = 0.35;
    receiver.floorDb = 6.7;
    receiver.recoveryShare = 1e-4;
    receiver.recoveryPulses = 5.0;
    return receiver;
}

LinkModel demoLinkModel() {
    LinkModel model;
    model.events = {
        {EventKind::splice, 3000.0, 0.08, std::nullopt},
        {EventKind::connector, 7500.0, 0.35, 45.0},
        {EventKind::splice, 12000.0, 0.15, std::nullopt},
        {EventKind::splice, 16000.0, 0.05, std::nullopt},
    };
    model.seed = 20240611;
    return model;
}

std::string eventKindName(EventKind kind) {
    switch (kind) {
        case EventKind::splice: return "splice";
        case EventKind::connector: return "connector";
        case EventKind::fibreEnd: return "fibre end";
        case EventKind::gain: return "gain";
        case EventKind::echo: return "echo";
    }
    return "event";
}

}  // namespace otdr
