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

// How the simulated receiver and converter shape the trace beyond the
// pulse and the receiver's response to the signal (a single pole of an
// eighth of the pulse, always). Each part is off by default: the simulated
// trace is then the plain model, white noise whose magnitude the level
// shows. measuredReceiver() gives the figures real traces show.
struct ReceiverModel {
    // The receiver noise passes a single pole of this many pulse lengths
    // (its rms kept at the noise level), as an instrument's receiver and
    // averaging correlate it from sample to sample; 0 for white noise.
    double noiseCorrelationPulses = 0.0;
    // The converter's floor, dB under the noise's rms level: a sample whose
    // power lies under it (the noise's negative excursions among them)
    // reads as the floor, as real traces past the fibre end do. None: the
    // level shows the noise's magnitude.
    std::optional<double> floorDb;
    // After a stretch the receiver saturates on, its recovery adds this
    // share of the full-scale power, decaying by e over
    // `recoveryPulses` pulse lengths from the stretch's end; 0 for none.
    double recoveryShare = 0.0;
    double recoveryPulses = 5.0;
};

// The receiver of real traces (each figure from the sample files, see
// simulator.cpp): noise correlated over 0.35 pulse, the floor 6.7 dB under
// the noise, a recovery of 1e-4 of full scale over 5 pulses.
ReceiverModel measuredReceiver();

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
    ReceiverModel receiver;
    std::uint64_t seed = 1;
};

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
