// A simulated fibre link with known truth: the trace an OTDR would acquire.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "otdr/trace/owned_trace.h"

namespace otdr {

// A gain is a splice whose far fibre backscatters more (the trace steps up,
// lossDb < 0); an echo is a ghost reflection without loss, light that
// bounced between reflectors and arrives as if from further away, and may
// lie past the fibre end.
enum class EventKind { splice, connector, fibreEnd, gain, echo };

// One event of the link. Losses are one-way dB, as the trace shows them;
// reflectance is a positive magnitude in dB (45.0 stands for -45 dB). An
// echo's reflectance is measured against the backscatter the fibre would
// have at its position.
struct LinkEvent {
    EventKind kind = EventKind::splice;
    double positionM = 0.0;
    double lossDb = 0.0;
    std::optional<double> reflectanceDb;
};

// The receiver after the detector: how it rounds and settles what the pulse
// brings back, and how it recovers from saturation. The defaults are the
// ideal receiver the simulator had before its calibration on real traces
// (a single pole of an eighth of the pulse, nothing else);
// calibratedReceiver() gives what the real traces show.
struct ReceiverModel {
    // A Gaussian smoothing of the returned power before the pulse's
    // integration, the rounding of a band-limited amplifier and of the
    // converter's anti-alias filter: its standard deviation is, in metres,
    // sqrt((roundingPerPulse * pulse length)^2 + (roundingPerSample *
    // spacing)^2 + (roundingNs * 0.1)^2). 0 in all three: none.
    double roundingPerPulse = 0.0;
    double roundingPerSample = 0.0;
    double roundingNs = 0.0;
    // The rounding's delay in its standard deviations: a receiver answers
    // after the light arrives, so its rise starts at the event, not before
    // it. The smoothing reaches 3 deviations either side of its centre;
    // from 3 on nothing arrives before the event. 0: centred.
    double roundingDelaySigmas = 0.0;
    // The single pole after it (the settling): its time constant is
    // settlingPerPulse * pulse length + settlingNs * 0.1 m; 0: none.
    double settlingPerPulse = 1.0 / 8.0;
    double settlingNs = 0.0;
    // The receiver noise passes the same smoothing and settling as the
    // signal, so that it is correlated between samples as on a real trace;
    // false: the noise is independent from sample to sample.
    bool noiseThroughReceiver = false;
    // Recovery from saturation: this share of the power the receiver
    // clipped returns after it, decaying with the time constant
    // saturationTailPulses * pulse length + saturationTailNs * 0.1 m.
    // 0: the receiver recovers at once.
    double saturationTailShare = 0.0;
    double saturationTailPulses = 0.0;
    double saturationTailNs = 0.0;
};

// How the instrument writes the noise where the backscatter has fallen into
// it. The defaults are the simulator's former display (the logarithm of the
// noise's magnitude, no spikes); calibratedFloor() gives what real traces
// show.
struct FloorModel {
    // Samples whose received power lies under clipSigmas times the noise's
    // rms are written at the scale's floor, floorGapDb under the level of
    // that threshold. Unset: the magnitude of the received power is written,
    // as the logarithm of a rectified output.
    std::optional<double> clipSigmas;
    double floorGapDb = 0.0;
    // Spikes after the fibre end: each sample past the fibre end's pulse
    // carries one with this probability, its height over the noise's rms
    // level exponentially distributed with mean spikeHeightDb.
    double spikeRate = 0.0;
    double spikeHeightDb = 0.0;
};

// The standard deviation, in metres, of the receiver's rounding under a
// pulse and sample spacing (ReceiverModel's formula).
double receiverRoundingM(const ReceiverModel& receiver, std::int32_t pulseNs, double spacingM);

// The receiver and the floor measured on the shared real traces
// (otdr/src/simulate/CALIBRATION.md gives the figures and their files).
ReceiverModel calibratedReceiver();
FloorModel calibratedFloor();

// What the simulated instrument and fibre are. Levels are on the trace's
// level scale in dB (5*log10 of the detected power).
struct LinkModel {
    double fibreEndM = 20000.0;
    double rangeM = 25000.0;  // acquisition length, beyond the fibre end
    double spacingM = 1.0;
    std::int32_t pulseNs = 100;
    double attenuationDbPerKm = 0.35;
    double startLevelDb = 40.0;           // backscatter level at 0 m
    double noiseLevelDb = 24.0;           // rms of the receiver noise, as a level
    double backscatterDb = 80.0;          // backscatter coefficient magnitude at 1 ns
    double fibreEndReflectanceDb = 14.7;  // glass to air
    bool fibreEndReflective = true;       // false: an angled or index-matched end, without reflection
    std::int32_t wavelengthNm = 1550;
    std::vector<LinkEvent> events;  // splices, gains and connectors before the fibre end; echoes anywhere in the range
    std::uint64_t seed = 1;
    ReceiverModel receiver;
    FloorModel floor;
    // The front panel's reflection at 0 m (a magnitude in dB, as an event's),
    // which a real trace opens with; unset: the trace opens on backscatter.
    // It is not among SimulatedLink::events.
    std::optional<double> frontPanelReflectanceDb;
    // A launch fibre: a connector this far from 0 m; a receive fibre: a
    // connector this far before the fibre end. 0: none. Each connector has
    // fibreConnector's loss and reflectance and is among the link's events.
    double launchFibreM = 0.0;
    double receiveFibreM = 0.0;
    LinkEvent fibreConnector{EventKind::connector, 0.0, 0.3, 50.0};
};

// The model with the calibrated receiver and floor and, where it has none,
// the front panel's reflection real traces open with (kCalibratedFrontPanelDb).
LinkModel calibrated(LinkModel model);
inline constexpr double kCalibratedFrontPanelDb = 40.0;

struct SimulatedLink {
    LinkModel model;
    std::vector<LinkEvent> events;  // the model's events and the fibre end, ascending
    OwnedTrace trace;

    // The link's true total return loss in dB between two positions in
    // metres: backscatter and every reflection in the range.
    double trueReturnLossDb(double nearM, double farM) const;
    // Level in dB of the noise-free backscatter just before a position.
    double idealLevelDb(double positionM) const;
    // The local signal-to-noise ratio in dB at a position: the backscatter's
    // linear power over the receiver noise's rms, 10*log10 of their ratio,
    // which is twice their difference on the trace's level scale. At 0 dB
    // the backscatter is as strong as the noise.
    double localSnrDb(double positionM) const;
};

// The receiver noise level (LinkModel::noiseLevelDb) that gives a local
// signal-to-noise ratio of `snrDb` where the backscatter's level is
// `levelDb`.
double noiseLevelForSnr(double levelDb, double snrDb);

// The backscatter term of the record for a coefficient at 1 ns and a pulse:
// the reflectance and the return loss take it for the pulse in use.
std::int32_t bscLevelFor(double backscatterDb, std::int32_t pulseNs);

// The length in metres that the pulse occupies on the trace.
double pulseLengthM(std::int32_t pulseNs);

// The level in dB at which the simulated receiver clips.
double clipLevelDb();

SimulatedLink simulateLink(const LinkModel& model);

// The built-in demonstration link: splices, a reflective connector, the
// fibre end, whose reflection saturates the receiver.
LinkModel demoLinkModel();

std::string eventKindName(EventKind kind);

}  // namespace otdr
