// Automatic event analysis: the splices, gains, reflections, echoes and the
// fibre end found on a trace, each measured by the library at markers the
// analysis places.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measqelm.h"
#include "otdr/compare/event_comparison.h"
#include "otdr/measure/link_summary.h"
#include "otdr/measure/measurements.h"
#include "otdr/trace/trace_file.h"
#include "sorfile/sor.h"

namespace otdr {

// What the analysis reports, in the record's units. Each value must be at
// least 1; analyseTrace raises a smaller one to 1.
struct AnalysisThresholds {
    // Level units (0.001 dB): an event without a reflection above the
    // reflectance threshold is reported when its splice loss, or its gain,
    // reaches this magnitude.
    std::int32_t spliceLoss = 50;
    // dB10 magnitude (65000 stands for -65 dB): a reflection is reported
    // when its reflectance lies above -reflectance / 1000 dB, i.e. its
    // magnitude is below this one.
    std::int32_t reflectance = 65000;
    // Level units: the first event whose loss reaches it ends the fibre.
    std::int32_t endOfFibre = 3000;
};

// fileThresholds: the thresholds the file stores in FxdParams, each one the
// file leaves at 0 (or lacks) taken from AnalysisThresholds' defaults.
AnalysisThresholds fileThresholds(const sor::SorFile& file);

enum class AnalysedKind {
    loss,        // non-reflective event with a loss
    gain,        // non-reflective event where the trace steps up
    reflective,  // reflection above the reflectance threshold
    fibreEnd,    // the first event whose loss reaches the end-of-fibre threshold
    echo,        // a reflection without loss where light bounced between stronger reflectors arrives:
                 // at 2 or 3 times a reflector's distance, at the sum of two, or at 2b - a for reflectors a < b
    pastEnd,     // a reflection past the fibre end that is no echo
};

// "loss", "gain", "reflective", "end", "echo", "past end".
const char* analysedKindName(AnalysedKind kind);

struct AnalysedEvent {
    AnalysedKind kind = AnalysedKind::loss;
    std::int64_t index = 0;                         // relative sample index of the event point, 0..lastIndex
    std::int32_t position = 0;                      // 0.01 m: positionOfIndex(index), at most distEnd
    std::int32_t uncertainty = 0;                   // 0.01 m, one standard deviation of the position, >= 0
    double confidence = 0.0;                        // the detection's statistic over its noise's standard deviation
                                                    // (both estimated on the trace), >= 0; the larger, the surer
    EventMeasurement measured;                      // the six markers the analysis placed and the library's result
    std::optional<std::int32_t> spliceLoss;         // level units; absent at and past the fibre end, for an
                                                    // echo, and for an event without a line before it
    std::optional<std::int32_t> reflectance;        // dB10 magnitude, for reflections with a line before them
                                                    // whose peak the library reads; absent for a weak one
                                                    // under a long pulse whose foot is fitted from its
                                                    // loss's ramp, the trace showing no peak over that loss
                                                    // (its peak marker is its event point)
    bool saturated = false;                         // the peak reached the receiver's saturation (the library's flag)
    std::optional<std::int32_t> attenuationBefore;  // line 1's loss per km, 0.001 dB/km
    std::optional<std::size_t> echoOf;              // for an echo: the event (index into events) of its nearest
                                                    // explaining reflector
};

// The event's code as a file's KeyEvents table writes it: '0'
// non-reflective, '1' reflective, '2' saturated; then 'F' found, 'E' the
// fibre end, 'O' past the end or an echo; then "9999".
std::string analysedEventCode(const AnalysedEvent& event);

struct TraceAnalysis {
    std::vector<AnalysedEvent> events;    // position order, at most one per sample
    LinkSummary link;                     // summariseLink over the analysed events, as `otdrmeas events` gives a
                                          // file's: end-to-end loss from backscatter lines, the ORL as instruments
                                          // give it; without a file, the link starts at position 0
    AnalysisThresholds thresholds;        // those applied
    std::optional<std::size_t> fibreEnd;  // the fibre end's entry in events, when there is one
    double noiseLevelDb = 0.0;            // rms of the trace's level noise at the start of the fibre, dB
};

// Where events are placed (each rule measured on real traces; the design
// note and docs/analysis.md give the files):
// - A reflection, and a reflective fibre end, on its foot: the last sample
//   within 3% of its peak's height, or 3 deviations of the noise of the
//   backscatter just before it, of the line before (not the noise past a
//   fibre end, which would put the foot samples up the rise), walked back
//   from the top as far as a pulse before the edge filter's peak. The
//   front panel's reflection rises from the trace's lowest level before its
//   top (a first sample may stand alone above the rest); a trace that rises
//   into its first top by 1 dB (or the reflectance threshold's peak, if
//   less) opens on the pulse entering the fibre, however little that top
//   stands over the fibre: the launch, no loss.
// - A loss or gain where its fall (rise) starts: the straight power ramp
//   over the pulse that fits the trace best; where the trace's samples move
//   together (an instrument's smoothing), from that ramp's start back to
//   the top of the trace's last rise (the bottom of its last dip), at most
//   30 m back (the receiver's rounding is of a fixed time; further back a
//   top is the backscatter's wander) and three quarters of a pulse under a
//   pulse of 8 samples or more (the tables put steps up to 0.66 pulse
//   before such a ramp's start); under a pulse of fewer than 8 samples at
//   most half a pulse, and at least 2.5 deviations of a sample-scale
//   rounding before the ramp's start (a longer pulse's fitted ramp resolves
//   it).
// - The fibre end on the first event after which no backscatter continues:
//   the trace's next smooth stretch, falling no faster than a fibre, lies
//   more than the end-of-fibre threshold from the line before the event
//   (that line drawn at a fibre's slope at most: a steeper one is a
//   receiver's tail), or there is none, or the trace lies on the scale's
//   floor before it (no backscatter reaches the floor).
// analyseTrace: every event of the trace. The record must satisfy the
// library's obligations (levels for every index up to that of distEnd) and
// have sampleSpacing > 0; a record without samples to analyse (dataFlag 0)
// gives no events. `noiseFloor`, in level units, is the file's noise floor
// when it gives one: no non-reflective event is sought where the trace
// lies at or below it. Lines of the measurement are `line`. Reentrant; the
// record is only read.
TraceAnalysis analyseTrace(const TraceRecord& record, AnalysisThresholds thresholds,
                           std::optional<std::int32_t> noiseFloor = std::nullopt,
                           LineKind line = LineKind::leastSquares);

// The mapped trace of a file, with its noise floor; the link starts as the
// file's own summary does (linkTraceOf).
TraceAnalysis analyseTrace(const TraceFile& file, AnalysisThresholds thresholds,
                           LineKind line = LineKind::leastSquares);

// comparedEvents: the analysed events as a measured event table, each at
// the analysis's markers, its file values those the analysis found (code,
// position, saturation; no file loss nor reflectance), for the link
// summary and the reports of measured events.
std::vector<ComparedEvent> comparedEvents(const TraceAnalysis& analysis);

}  // namespace otdr
