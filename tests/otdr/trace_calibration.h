// What a trace shows of its instrument: the noise of its event-free
// stretches and after the fibre end, the shape of isolated reflections and
// steps, the receiver's recovery after saturation. Measured alike on real
// files (placed by their own event tables) and on simulated links, for the
// simulator's calibration figures and the test that sets the two side by side.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sorfile/mapping.h"

namespace calibration {

// The file's own samples in dB (5*log10 of power), their grid, the pulse
// and the events, positions in metres on the same axis.
struct Event {
    double positionM = 0.0;
    bool reflective = false;
    bool saturated = false;
    bool end = false;
    std::optional<double> lossDb;
};

struct Trace {
    std::vector<double> db;
    std::vector<std::int32_t> units;  // the samples as stored, 0.001 dB
    double startM = 0.0;
    double spacingM = 1.0;
    double pulseM = 1.0;
    std::vector<Event> events;  // ascending

    double positionOf(double index) const { return startM + index * spacingM; }
    double indexOf(double positionM) const { return (positionM - startM) / spacingM; }
    std::optional<Event> end() const;
};

Trace fromMapped(const sor::MappedTrace& mapped);

// Residual statistics of a stretch after a least-squares line (or after the
// median, for noise with no backscatter under it). Quantiles are of the
// residuals over their rms; correlation is the residuals' at lags of one
// sample and of a pulse (rounded, at least 2 samples).
struct NoiseStats {
    int samples = 0;
    double positionM = 0.0;  // the window's centre
    double levelDb = 0.0;    // the line's level there above the trace's floor (after-end median)
    double rmsDb = 0.0;
    double q01 = 0.0, q05 = 0.0, q25 = 0.0, q50 = 0.0, q75 = 0.0, q95 = 0.0, q99 = 0.0;
    double lag1 = 0.0, lagPulse = 0.0;
    // The lag in samples where the correlation first falls below 1/2.
    double halfCorrelationSamples = 0.0;
};

// The noise of the windows of event-free stretches: away from every event
// of the file's table by its response (a pulse and a margin before, two
// pulses after a step, six after a reflection) and before the fibre end,
// in windows of `window` samples (0: four pulses, 32 to 512 samples),
// each after its own least-squares line.
std::vector<NoiseStats> stretchNoise(const Trace& trace, double floorDb, int window = 0);

// The trace after the fibre end's response: from six pulses (and 20
// samples) past the end event to the last sample, as levels about their
// median. Spikes are samples 3 dB or more over the median; clipped ones lie
// on the stretch's lowest stored value.
struct AfterEnd {
    int samples = 0;
    double medianDb = 0.0;  // over the trace's lowest sample
    double q01 = 0.0, q05 = 0.0, q25 = 0.0, q75 = 0.0, q95 = 0.0, q99 = 0.0, q999 = 0.0;  // minus the median, dB
    double spikeFraction = 0.0;
    double clippedFraction = 0.0;
    double lag1 = 0.0;
};
std::optional<AfterEnd> afterEnd(const Trace& trace);

// The smallest step between stored samples and the greatest common divisor
// of all steps, 0.001 dB.
struct Quantisation {
    int smallestStep = 0;
    int commonStep = 0;
};
Quantisation quantisation(const Trace& trace);

// An isolated reflection's shape in linear power over the backscatter lines
// either side, normalised to its peak; distances in pulse lengths. Rise:
// 10 % to 90 % before the peak; top: the width over 90 %; fwhm: over 50 %;
// fall: 90 % to 10 %; tail: 10 % to 1 % after the peak.
struct ReflectionShape {
    double positionM = 0.0;
    double peakDb = 0.0;  // the peak over the backscatter before, dB
    double rise = 0.0, top = 0.0, fwhm = 0.0, fall = 0.0, tail = 0.0;
    // Where the rise crosses 10 % and 50 % of the peak, in samples after
    // the event's position (the file's, or the simulator's truth).
    double rise10Samples = 0.0, rise50Samples = 0.0;
};
// Every reflection of the file's table (not coded saturated, the fibre end
// only for its rise and top) that stands alone within eight pulses and 40
// samples, rises 2 to 14 dB over the backscatter and whose peak's
// neighbours show its top is not flat (a flat top is saturation).
std::vector<ReflectionShape> reflectionShapes(const Trace& trace);

// A step's fall (the drop of the trace's level from the line before to the
// line after, 0 to 1) at 10 %, 50 % and 90 %, in pulse lengths from the
// file's event position, and the fall's 10 % to 90 % width.
struct StepShape {
    double positionM = 0.0;
    double lossDb = 0.0;
    double at10 = 0.0, at50 = 0.0, at90 = 0.0;
    double width = 0.0;
};
// Every non-reflective event of 0.2 dB or more (or a gain) alone within six
// pulses and 40 samples, where the loss is 8 times the residual rms of the
// lines either side.
std::vector<StepShape> stepShapes(const Trace& trace);

// A saturated reflection: its flat top (samples within 0.05 dB of its
// highest) and the receiver's recovery after it: the distance in pulse
// lengths from the top's end to where the trace comes within 1, 0.3 and
// 0.1 dB of the backscatter line after it.
struct SaturationTail {
    double positionM = 0.0;
    double topPulses = 0.0;
    double to1Db = 0.0, to03Db = 0.0, to01Db = 0.0;
    // The trace's median over the base a given number of pulses after the
    // top's end (kTailPulses), dB, over a quarter pulse (and 3 samples).
    std::vector<double> excessDb;
};
inline constexpr double kTailPulses[] = {0.5, 1, 2, 3, 5, 10, 20, 50, 100};
std::vector<SaturationTail> saturationTails(const Trace& trace);

double quantile(std::vector<double> values, double p);

}  // namespace calibration

namespace calibration {

// A trace's measures in medians over its windows, reflections, steps and
// saturated reflections (NaN where it has none).
struct Summary {
    double lag1 = NAN, halfCorrelation = NAN;                          // samples
    double noiseQ01 = NAN, noiseQ99 = NAN;                             // over the rms
    double rise = NAN, top = NAN, fwhm = NAN, fall = NAN, tail = NAN;  // pulses
    double rise10 = NAN, rise50 = NAN;                                 // samples after the event's position
    double stepWidth = NAN;                                            // pulses
    double stepAt10 = NAN, stepAt50 = NAN;  // where a step's fall crosses 10 % and 50 %, pulses after its event
    std::optional<AfterEnd> after;
    // The saturated fibre end's (else any saturated reflection's) tail:
    // its excess over the base at kTailPulses.
    std::vector<double> saturationExcessDb;
};
Summary summarise(const Trace& trace);

}  // namespace calibration
