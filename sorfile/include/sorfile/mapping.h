// From a file's trace to a TraceRecord that the measurement library can measure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measqelm.h"
#include "sorfile/model.h"
#include "sorfile/quirks.h"

namespace sor {

// One KeyEvents event placed on the record.
struct MappedEvent {
    std::uint16_t number = 0;
    std::int32_t position = 0;  // 0.01 m on the record's axis: the event's time as a distance (on the
                                // end sample when within half a sample beyond it, see MappedTrace)
    std::int32_t index = 0;     // relative sample index of `position` (positionToIndex of the record)
    std::optional<std::int32_t> loss;  // the file's event loss, level units (0.001 dB); empty when none
    std::optional<std::int32_t> reflectance;  // the file's reflectance as a positive magnitude, dB10 units
                                              // (46671 for -46.671 dB); empty when none, and for a
                                              // reflectance above 0 dB beside negative ones (no passive
                                              // reflection returns more than it receives; a file whose
                                              // every reflectance is positive wrote magnitudes, see
                                              // Quirk::ReflectanceMagnitudes)
    bool reflective = false;    // code[0] is '1' or '2'
    bool saturated = false;     // code[0] is '2': the instrument found the reflection saturated
    bool endOfFibre = false;    // code[1] is 'E' or 'D' (isEndOfFibreEvent)
    bool outOfRange = false;    // code[1] is 'O' (isOutOfRangeEvent)
    std::array<std::int32_t, 5> markerPositions{};  // version 2: the event's five markers, 0.01 m
};

// A trace of a file, mapped onto a TraceRecord that owns its arrays.
//
// Axis. A time t of the file (100 ps steps, from the fibre's start) is the
// distance t * 1e-10 * c / n m, c = 299792458 m/s, n = groupIndex / 100000;
// on the instruments' files this reproduces their own lead-in attenuation
// to within 2% from the trace's slope, where half that distance would give
// twice it. The record's positions are that distance in 0.01 m, rounded to
// nearest: events and markers keep their own times' distances, so they
// land on the samples the file shows them on. Position 0 is the origin of
// the file's event and marker times; the first sample lies
// `firstSampleTime` from it (see mapTrace: makers count event times from
// different places, so the caller may decide it from the trace).
//
// Grid. The file's spacing (dataSpacing / 10000 times) is seldom a whole
// number of 0.01 m. The record's sampleSpacing S is that spacing rounded
// to the nearest whole unit (at least 1). Record sample k lies at
// (m + k) * S - d, d being 0 for an even S and 1 for an odd one: the
// library's positionToIndex rounds a remainder from S / 2 (truncated) up,
// which for an odd S is (S - 1) / 2, half a unit short of the midpoint, so
// samples one unit before the multiples of S are what puts every position
// on its nearest sample. When the file's samples, placed every S units,
// would drift by more than half a unit over the whole trace, the trace is
// resampled: m is the grid point nearest the file's first sample, the last
// record sample the grid point nearest its last, so the record covers the
// file's whole span to half a sample at either end; each record sample's
// value is the file's level interpolated linearly (in dB, between the two
// file samples around its position; the end sample's level beyond them)
// and rounded to a whole level unit. Otherwise the file's samples are taken
// one to one from the grid point nearest the first. Either way
// positionToIndex finds the nearest sample of any position at or after
// the first sample (and after 0), every position is true to half a unit
// plus the interpolation, and loss per km and the return loss's spacing
// term use the true spacing. A position before 0 (a launch fibre's
// stretch, before the user's offset) may fall one sample toward 0, by the
// truncation of positionToIndex. The file's own samples are kept in
// `fileLevels`.
//
// Positions of times (events, their markers, the link's ranges) that lie
// past the record's last sample, or before its first, by at most half a
// sample are placed on that sample, their nearest: an instrument that cuts
// the trace short at the end of its range writes the end event at the last
// sample's time, which the times' rounding can put a fraction beyond it.
//
// Record fields:
//   distStart, distEnd  positions of the first and last record sample;
//   sampleSpacing       S above;
//   pulseWidth          the pulse width of the trace, ns (the return
//                       loss's pulseWidth * 0.1 then approximates the
//                       pulse's length in m);
//   bscLevel            backscatter coefficient term for the pulse used:
//                       100 * FxdParams::backscatter - 10000*log10(pulse
//                       ns), rounded. Every file seen stores the
//                       coefficient of a 1 ns pulse, whatever the maker
//                       (one writes 600, one 802); the instruments' own
//                       reflectances follow from this term and their
//                       trace's peak heights within 0.7 dB;
//   startLevel          the launched backscatter: the least-squares line
//                       through the first stretch of fibre, taken back to
//                       the first sample. The stretch runs from the end of
//                       the launch's dead zone (the front panel's
//                       reflection, whose peak is the highest sample up to
//                       a pulse's length after the front panel, which
//                       lies frontPanelFromFirstSample after the first
//                       sample, a top the receiver clipped at the peak's
//                       level, and the receiver's tail after it: up to
//                       the last sample more than three times the noise
//                       (the residuals' root mean square) plus one unit
//                       above the line through the stretch's second half)
//                       to a pulse's length (half the pulse's duration
//                       on the trace) before the first event after it,
//                       or, without one, before the trace's first
//                       reflection or fall and within 1 km (at most 2000
//                       samples) or 8 pulses of the peak. The first samples
//                       themselves lie before the front panel or on its
//                       reflection, so a return loss from index 0 refers
//                       to the light launched into the fibre, as the
//                       instruments' ORL does. Measured from the trace's
//                       start to its end (the end's reflection included;
//                       the file's far ORL marker lies at its foot) it
//                       agrees with the file's ORL within 0.6 dB, unless
//                       the file codes that reflection saturated: then
//                       its flat top lasts the receiver's recovery rather
//                       than the pulse and overstates the returned light.
//                       levels[0] when the trace has no such stretch;
//   dataFlag            1: the file's trace is a measurement (the event
//                       measurement also reports peak heights);
//   gainMode 1, calcMode 1, traceKind 0: a file states no receiver
//                       saturation level, only which reflections its
//                       instrument found saturated (event code '2').
//                       The saturation test therefore reads the linear
//                       array's mark, which is set on the flat top of
//                       each such reflection: the samples around the
//                       event (up to the pulse's length after it, or
//                       after the event's fifth marker, the instrument's
//                       top, where that lies later) that hold that peak's
//                       highest level. No other sample counts as
//                       saturated;
//   levels              larger is more power: levelBase minus the file's
//                       value (dB/1000 below the reference, scale factor
//                       applied), levelBase being the trace's weakest
//                       sample, so that the weakest sample is level 0 and
//                       no level leaves 0..65535 for any 16-bit value at
//                       scale factor 1000;
//   segCount 1, linShift 0, one row over every sample: counts 4096, 4096,
//                       1, 1 (scale factor 1), baseline 0, levelOffset
//                       = 10000 + (highest level - 48144) (clamped to
//                       the 16-bit range), so that the strongest sample
//                       fills the 32 bits of its word;
//   linear              each level L as the raw word round(10^((L + 10000
//                       - levelOffset) / 5000)): the integration weighs it
//                       by 10^(levelOffset / 5000), giving 10^((L + G) /
//                       5000) with the gain offset G = 10000 of gain mode
//                       1, which is what the level says. Each word is
//                       within 0.5 of its exact value, so the integral
//                       over any range is the sum of the levels' powers
//                       within 0.5 * samples * 10^((levelOffset - 10000) /
//                       5000) in the common unit, i.e. to about 1 part in
//                       10^9 of the strongest sample's power per sample.
//                       Saturated samples are the level-coded word
//                       0xFFFE0000 | L, which decodes to the same power.
struct MappedTrace {
    TraceRecord record{};
    std::vector<std::uint16_t> levels;
    std::vector<std::uint32_t> linear;

    std::vector<std::uint16_t> fileLevels;  // the file's samples on the record's level scale, for display
                                            // (empty from takeTrace)
    double fileStart = 0.0;                 // position of fileLevels[0], 0.01 m
    double fileSpacing = 0.0;               // the file's exact spacing, 0.01 m
    bool resampled = false;                 // record samples interpolated on the whole-unit grid
    std::int32_t levelBase = 0;             // record level = levelBase - file value (dB/1000)
    std::optional<std::int32_t> noiseFloor;  // the file's noise floor as a record level, when it gives one

    std::int64_t firstSampleTime = 0;       // time of the first file sample from the events' origin, 100 ps
    // The first stretch of fibre that startLevel is fitted on (relative
    // indices, first and last, inclusive): from the end of the launch's
    // dead zone (the front panel's reflection, a top the receiver clipped,
    // its tail) to a pulse before the table's first event after it, or,
    // without one, a pulse before the trace's first reflection or fall and
    // within 1 km (at most 2000 samples) or 8 pulses of the front panel;
    // empty when the trace has none.
    std::optional<std::array<std::int64_t, 2>> launchStretch;
    std::vector<MappedEvent> events;        // every KeyEvents event, in file order
    std::vector<std::uint16_t> saturatedEvents;  // numbers of the events the file codes saturated
    std::optional<std::int32_t> endToEndLoss;  // level units; empty where the file has no table or writes 0 (none)
    std::array<std::int32_t, 2> endToEndMarkers{};  // positions, near then far
    std::optional<std::int32_t> orl;        // dB10 units, when the file gives one
    std::array<std::int32_t, 2> orlMarkers{};       // positions, near then far (the ORL includes the
                                                    // reflection that starts at the far one)
    Normalised normalised;                  // the file's fields with the quirks undone

    MappedTrace() = default;
    MappedTrace(const MappedTrace& other);
    MappedTrace& operator=(const MappedTrace& other);
    MappedTrace(MappedTrace&& other) noexcept;
    MappedTrace& operator=(MappedTrace&& other) noexcept;

    // The record, its pointers on this object's arrays.
    const TraceRecord* get() const noexcept { return &record; }

    // Position of record sample i.
    std::int32_t positionOf(std::int64_t index) const noexcept;

private:
    void pointRecordAtArrays() noexcept;
};

struct MapResult {
    MappedTrace trace;
    std::string error;
    bool ok = false;
};

// frontPanelFromFirstSample: the front panel's time after the first
// sample, 100 ps steps: FxdParams::frontPanelOffset, or, where only the
// acquisition offset is written, that offset negated (it gives the first
// sample's time after the front panel).
std::int64_t frontPanelFromFirstSample(const FxdParams& fxd) noexcept;

// formatFirstSampleTime: the first sample's time from the origin of the
// event times as the format reads the offsets: the events count from the
// fibre's start, GenParams::userOffset after the front panel, so the first
// sample lies at -(frontPanelFromFirstSample + userOffset).
std::int64_t formatFirstSampleTime(const SorFile& file) noexcept;

// mapTrace: trace `traceIndex` of the file's DataPts as a record, its
// first sample `firstSampleTime` (100 ps steps) from the origin of the
// file's event and marker times; formatFirstSampleTime(file) when not
// given.
//
// Trace i takes pulse width, spacing and point count i of FxdParams when
// FxdParams has an entry for it, else entry 0. Fails (ok false, error
// says why) when the file has no DataPts or no such trace, the trace is
// empty, FxdParams has no pulse width, the group index or the spacing is
// 0, or a position does not fit 32 bits.
MapResult mapTrace(const SorFile& file, std::size_t traceIndex = 0,
                   std::optional<std::int64_t> firstSampleTime = std::nullopt);

// takeTrace: mapTrace for a caller that measures the trace and neither
// writes the file back nor shows the file's own samples. The trace's
// points are moved out of `file` (its DataPts trace `traceIndex` is left
// without points) and turned into levels in place: the record's own where
// the trace is not resampled, else released once the record's levels are
// made. `fileLevels` stays empty, so that the record's levels and linear
// words (6 bytes a sample) are all that is left of the trace. Every other
// field, the record included, is the one mapTrace gives. On failure the
// file is unchanged.
MapResult takeTrace(SorFile& file, std::size_t traceIndex = 0,
                    std::optional<std::int64_t> firstSampleTime = std::nullopt);

// distanceOfTime: a file time as a position of the record (0.01 m, not
// rounded), for a group index in 1/100000.
double distanceOfTime(double time, std::uint32_t groupIndex) noexcept;

}  // namespace sor
