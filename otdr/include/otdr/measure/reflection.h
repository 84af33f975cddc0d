// Following a reflection on the trace: its top and where it has passed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "measqelm.h"

namespace otdr {

// The samples that the pulse's length (pulseWidth * 0.1 m) covers, rounded
// up, at least 1.
std::int64_t pulseSamples(const TraceRecord& record);

struct Reflection {
    std::int64_t top = 0;  // relative index of the highest sample of the reflection
    std::int64_t end = 0;  // the first sample after the top back at the backscatter, or the search's limit
    bool rose = false;     // the trace rose above the backscatter after the event
};

// reflectionAt: the reflection that starts at relative index `event`.
//
// The backscatter level is the median of the levels from 3 samples before
// the event back over 2 pulses (at least 8 samples); the trace stands out
// of it when it is more than max(0.3 dB, 3 times the noise there) above it,
// the noise being the root mean square of successive differences over
// sqrt(2). The search runs from the event over 3 pulses and 10 samples, no
// further than `limit` (the sample before the next event, or the trace's
// last): the top is the highest sample up to where the trace, having stood
// out, falls back to the backscatter; a trace that never stands out has
// its highest sample of the search as top, and the search's end as end.
// Needs sampleSpacing > 0 and 0 <= event <= limit within the trace.
Reflection reflectionAt(const TraceRecord& record, std::int64_t event, std::int64_t limit);

// lastStandingOut: the last sample from relative index `event` to `limit`
// that stands out of the backscatter before `event` (as reflectionAt
// judges it): where the last of the reflections that follow the event
// within that reach has passed; `event` where none stands out.
std::int64_t lastStandingOut(const TraceRecord& record, std::int64_t event, std::int64_t limit);

// backscatterNoise: the noise of the backscatter that reflectionAt judges
// a reflection at relative index `event` against, level units: the root
// mean square of successive differences over sqrt(2), over 2 pulses (at
// least 8 samples) ending 3 samples before the event.
double backscatterNoise(const TraceRecord& record, std::int64_t event);

// expectedRise: the height over the backscatter, level units, at which a
// reflection of `reflectance` (a positive magnitude, 0.001 dB) stands
// under the record's backscatter term: the library's reflectance formula
// solved for the peak, 5000 log10(1 + 10^((bscLevel - reflectance) /
// 10000)).
double expectedRise(const TraceRecord& record, std::int32_t reflectance);

// clippedTop: whether the reflection's top at relative index `top` is
// clipped: the trace holds its level (to a unit of rounding) over more
// samples than the pulse covers, which the receiver does where it
// saturated: the samples say nothing of the light beyond the clip, and the
// top lasts the receiver's recovery rather than the pulse. Needs 0 <= top
// within the trace.
bool clippedTop(const TraceRecord& record, std::int64_t top);

// reflectionFoot: where a reflection at relative index `event` rises out
// of the backscatter: `event` itself, or, where the trace there already
// stands out of the backscatter (as reflectionAt judges it), the last
// sample before it that does not, at most a pulse back. The library reads
// an event's reflectance from the levels at its event point and at the
// peak, so an event placed on the rising edge would understate it.
std::int64_t reflectionFoot(const TraceRecord& record, std::int64_t event);

// pulseReflectance: the reflectance of the reflection from relative index
// `event` to `end` read as a pulse of the written width: the light it adds
// over the backscatter (the line `base` gives, extended under it) summed
// over the samples, and spread over the pulse's length in samples (the
// pulse's length, pulseWidth * 0.1 m, over the spacing), is the height that
// a flat-topped pulse of that width and the same energy would stand above
// the backscatter at the event; the library's formula turns that height
// into a reflectance: bscLevel - 10000 log10(E / (W 10^(S / 5000))), E the
// summed added power and S the line's level at the event, both on the
// trace's 5 log10 scale. Where the receiver rounds a short pulse's top, or
// the samples straddle it, this reads what the highest sample understates;
// where a slow receiver spreads the reflection over many pulses, it reads
// more than the highest sample does. Empty where no light is added or the
// result falls outside 0..99990.
std::optional<std::int32_t> pulseReflectance(const TraceRecord& record, std::int64_t event, std::int64_t end,
                                             const std::function<double(std::int64_t)>& base);

// reflectanceOverStep: the reflectance of a reflection too weak to stand
// out of the backscatter, at relative index `event` of an event that may
// also lose light, read as a pulse of the written width (pulseReflectance)
// over the loss's fall rather than over line 1: with the loss as large as
// such a reflection's own light, line 1 extended under it would count the
// loss as missing light. Under a rectangular pulse the loss falls as a ramp
// one pulse long, from line 1 (`before`, a level at each relative index) to
// line 2 (`after`), the two lines' powers mixed in proportion to the
// pulse's share past the fall's start; the reflection is a flat pulse of
// the same length from the same start. The receiver answers late, so the
// start is the event plus a delay, from 0 to half the pulse's samples
// (pulseSamples / 2) in steps of a 32nd of that (a sample at least), the
// one under which that ramp and a flat
// pulse (its height fitted by least squares) leave the least sum of
// squares of the powers from `event` to `end`. Empty as pulseReflectance
// is. A receiver's rounding is no pure delay: on the calibrated simulator
// at 1 us over 2 m samples the reading stands within 0.6 dB of -60 and
// -65 dB reflections on 0.1 to 0.25 dB losses, 2.4 dB weak where a 0.5 dB
// loss carries three times a -65 dB reflection's light, and empty for
// -70 dB on 0.25 dB.
std::optional<std::int32_t> reflectanceOverStep(const TraceRecord& record, std::int64_t event, std::int64_t end,
                                                const std::function<double(std::int64_t)>& before,
                                                const std::function<double(std::int64_t)>& after);

}  // namespace otdr
