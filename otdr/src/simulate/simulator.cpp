// The simulated link: backscatter with attenuation and event losses, the
// reflections, the receiver's rounding, the pulse's smoothing, the
// receiver's settling, clipping and recovery, its noise, the floor and
// quantisation into level samples and linear words.
#include "otdr/simulate/simulator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "noise.h"
#include "receiver.h"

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

double powerOfLevelDb(double levelDb) { return std::pow(10.0, levelDb / 5.0); }

double levelDbOfPower(double power) { return 5.0 * std::log10(power); }

double positionUnits(double metres) { return metres * 100.0; }

// The receiver's and floor's figures and the launch and receive fibres.
void checkInstrument(const LinkModel& model) {
    const ReceiverModel& r = model.receiver;
    const FloorModel& f = model.floor;
    if (!(r.roundingPerPulse >= 0.0 && r.roundingPerSample >= 0.0 && r.roundingNs >= 0.0 &&
          r.roundingDelaySigmas >= 0.0 && r.roundingDelaySigmas <= 10.0 && r.settlingPerPulse >= 0.0 &&
          r.settlingNs >= 0.0 && r.saturationTailShare >= 0.0 && r.saturationTailShare <= 1.0 &&
          r.saturationTailPulses >= 0.0 && r.saturationTailNs >= 0.0))
        throw std::invalid_argument(
            "the receiver's figures are not negative, its rounding's delay at most 10 deviations, its tail's share "
            "at most 1");
    if (roundingM(r, pulseLengthM(model.pulseNs), model.spacingM) > 10.0 * pulseLengthM(model.pulseNs) + 100.0)
        throw std::invalid_argument("the receiver's rounding lies within ten pulses");
    if ((f.clipSigmas && !(*f.clipSigmas > 0.0 && *f.clipSigmas <= 10.0)) || !(f.floorGapDb >= 0.0) ||
        !(f.spikeRate >= 0.0 && f.spikeRate <= 1.0) || !(f.spikeHeightDb >= 0.0 && f.spikeHeightDb <= 60.0))
        throw std::invalid_argument(
            "the floor clips between 0 and 10 noise rms, its gap is not negative, spikes at most every sample and "
            "60 dB");
    const double launch = model.launchFibreM, receive = model.receiveFibreM;
    if (!(launch >= 0.0 && receive >= 0.0 && launch + receive < model.fibreEndM))
        throw std::invalid_argument("the launch and receive fibres lie within the fibre, apart");
    if (model.frontPanelReflectanceDb && !(*model.frontPanelReflectanceDb > 0.0))
        throw std::invalid_argument("the front panel's reflectance is a positive magnitude");
}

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
    checkInstrument(model);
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
    if (link.model.frontPanelReflectanceDb && cellCount > 0)
        cells[0] += powerOfLevelDb(link.idealLevelDb(0.0)) *
                    std::pow(10.0, (bscDb - *link.model.frontPanelReflectanceDb) / 10.0) * pulseM / cellM;
    return cells;
}

// Each sample sees the backscatter of the pulse's length behind it: the
// running integral of the cells over [x - pulse, x], divided by the pulse.
// Before the trace the fibre continues at `before`, its plain backscatter
// at the start, so that the trace opens on it (or on the front panel's
// reflection, which the cells hold at 0 m).
std::vector<double> pulseSmoothed(const std::vector<double>& cells, double cellM, double spacingM, double pulseM,
                                  std::size_t sampleCount, double before) {
    std::vector<double> cumulative(cells.size() + 1, 0.0);
    for (std::size_t j = 0; j < cells.size(); ++j) cumulative[j + 1] = cumulative[j] + cells[j] * cellM;
    const auto integralTo = [&](double x) {
        if (x <= 0.0) return x * before;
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

// The floor's level, dB, for a received power: the magnitude's logarithm,
// or the floor under the clipping threshold.
double floorLevelDb(const FloorModel& floor, double received, double noisePower) {
    if (!floor.clipSigmas) return levelDbOfPower(std::max(std::abs(received), 1.0));
    const double threshold = std::max(*floor.clipSigmas * noisePower, 1.0);
    if (received < threshold) return levelDbOfPower(threshold) - floor.floorGapDb;
    return levelDbOfPower(received);
}

// The spikes after the fibre end, as powers to add to each sample.
std::vector<double> spikesAfterEnd(const LinkModel& model, std::size_t sampleCount, double spacingM,
                                   double noisePower) {
    std::vector<double> spikes(sampleCount, 0.0);
    if (!(model.floor.spikeRate > 0.0)) return spikes;
    // Their own stream, so that the receiver noise stays the seed's.
    GaussianNoise random(model.seed ^ 0x5DEECE66DULL);
    const auto uniform = [&] { return std::erf(random.next() / std::sqrt(2.0)) * 0.5 + 0.5; };
    const double fromM = model.fibreEndM + 2.0 * pulseLengthM(model.pulseNs);
    for (std::size_t i = 0; i < sampleCount; ++i) {
        if (static_cast<double>(i) * spacingM < fromM || uniform() >= model.floor.spikeRate) continue;
        const double heightDb = -model.floor.spikeHeightDb * std::log(std::max(1.0 - uniform(), 1e-12));
        spikes[i] = noisePower * powerOfLevelDb(heightDb);
    }
    return spikes;
}

// The receiver clips at its full scale (and recovers after it), adds its
// noise, the floor writes what lies in the noise, and the instrument stores
// the power as a level and as an accumulated linear word.
void quantise(SimulatedLink& link, std::vector<double> power, double spacingM, double pulseM) {
    const LinkModel& model = link.model;
    const std::vector<double> noise =
        receiverNoise(model.receiver, model.seed, power.size(), kCellsPerSample, spacingM, pulseM);
    const double noisePower = powerOfLevelDb(model.noiseLevelDb);
    const double fullScalePower = kFullScaleWords * kPowerPerWord;
    if (model.receiver.saturationTailShare > 0.0) saturate(power, fullScalePower, model.receiver, spacingM, pulseM);
    const std::vector<double> spikes = spikesAfterEnd(model, power.size(), spacingM, noisePower);
    link.trace.levels.resize(power.size());
    link.trace.linear.resize(power.size());
    for (std::size_t i = 0; i < power.size(); ++i) {
        const double received = std::min(power[i] + noisePower * noise[i] + spikes[i], fullScalePower);
        // Below the noise the level shows the noise's magnitude, as the
        // logarithm of a detector's rectified output does, or the floor.
        const double level = std::round(1000.0 * floorLevelDb(model.floor, received, noisePower));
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
    if (model.launchFibreM > 0.0) {
        LinkEvent connector = model.fibreConnector;
        connector.positionM = model.launchFibreM;
        link.events.push_back(connector);
    }
    if (model.receiveFibreM > 0.0) {
        LinkEvent connector = model.fibreConnector;
        connector.positionM = model.fibreEndM - model.receiveFibreM;
        link.events.push_back(connector);
    }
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
    std::vector<double> cells = idealPowerCells(link, cellM, sampleCount * kCellsPerSample);
    // The first cell's backscatter: the fibre before the trace, without the
    // front panel's reflection.
    const double before = powerOfLevelDb(link.idealLevelDb(0.5 * cellM));
    const double roundingSigmaM = roundingM(model.receiver, pulseM, spacingM);
    roundPower(cells, roundingSigmaM, model.receiver.roundingDelaySigmas * roundingSigmaM, cellM, before);
    std::vector<double> power = pulseSmoothed(cells, cellM, spacingM, pulseM, sampleCount, before);
    settle(power, spacingM, model.receiver.settlingPerPulse * pulseM + model.receiver.settlingNs * 0.1);
    quantise(link, std::move(power), spacingM, pulseM);
    return link;
}

double receiverRoundingM(const ReceiverModel& receiver, std::int32_t pulseNs, double spacingM) {
    return roundingM(receiver, pulseLengthM(pulseNs), spacingM);
}

ReceiverModel calibratedReceiver() {
    ReceiverModel receiver;
    receiver.roundingPerPulse = 0.07;
    receiver.roundingPerSample = 0.9;
    receiver.roundingNs = 1.0;
    receiver.roundingDelaySigmas = 2.5;
    receiver.settlingPerPulse = 0.02;
    receiver.settlingNs = 1.5;
    receiver.noiseThroughReceiver = true;
    receiver.saturationTailShare = 0.003;
    receiver.saturationTailPulses = 4.0;
    receiver.saturationTailNs = 0.0;
    return receiver;
}

FloorModel calibratedFloor() {
    FloorModel floor;
    floor.clipSigmas = 0.1;
    return floor;
}

LinkModel calibrated(LinkModel model) {
    model.receiver = calibratedReceiver();
    model.floor = calibratedFloor();
    if (!model.frontPanelReflectanceDb) model.frontPanelReflectanceDb = kCalibratedFrontPanelDb;
    return model;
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
