// The fields of each known block, in file order, shared by the reader and the writer.
#pragma once

#include <cstddef>
#include <type_traits>

#include "bytes.h"
#include "sorfile/model.h"

namespace sor::detail {

// Each layout takes a FieldReader with a mutable model, or a FieldWriter
// with a const one; one description keeps the two directions in step.
template <class IO>
inline constexpr bool reading = std::is_same_v<IO, FieldReader>;

// A vector's length as a count field: read then sized, or written.
template <class IO, class Vector>
void count16(IO& io, Vector& values, std::size_t elementBytes) {
    // The reader has to size the vector here, because the layouts' loops run over its elements:
    // left empty, it would make them read nothing and take the next field from the wrong bytes.
    if constexpr (reading<IO>) {
        std::uint16_t count = 0;
        io.count16(count, elementBytes);
        values.resize(count);
    } else {
        io.count16(values.size(), elementBytes);
    }
}

// Call order is the file's byte order, so moving a line changes the format in both directions.
// Fields under version == 2 are absent for every other version, and the model members then stay
// untouched.
template <class IO, class G>
void genParamsLayout(IO& io, G& g, int version) {
    io.fixed(g.language, 2);
    io.text(g.cableId);
    io.text(g.fiberId);
    if (version == 2) io.u16(g.fiberType);
    io.u16(g.wavelength);
    io.text(g.originatingLocation);
    io.text(g.terminatingLocation);
    io.text(g.cableCode);
    io.fixed(g.dataFlag, 2);
    io.i32(g.userOffset);
    if (version == 2) io.i32(g.userOffsetDistance);
    io.text(g.operatorName);
    io.text(g.comment);
}

// The unnamed version keeps the signature of the other layouts; these seven texts are the same in
// each version.
template <class IO, class S>
void supParamsLayout(IO& io, S& s, int) {
    io.text(s.supplier);
    io.text(s.mainframeId);
    io.text(s.mainframeSerial);
    io.text(s.moduleId);
    io.text(s.moduleSerial);
    io.text(s.softwareRevision);
    io.text(s.other);
}

template <class IO, class F>
void fxdParamsLayout(IO& io, F& f, int version) {
    io.u32(f.dateTime);
    io.fixed(f.distanceUnits, 2);
    io.u16(f.wavelength);
    io.i32(f.acquisitionOffset);
    if (version == 2) io.i32(f.acquisitionOffsetDistance);
    // Three arrays of one count: 2 + 4 + 4 bytes per pulse width.
    count16(io, f.pulseWidths, 10);
    // The file holds no count of their own for these two arrays, so the reader sizes them from
    // pulseWidths, while the writer refuses lengths that one shared count could not describe.
    if constexpr (reading<IO>) {
        f.dataSpacing.resize(f.pulseWidths.size());
        f.pointCounts.resize(f.pulseWidths.size());
    } else if (f.dataSpacing.size() != f.pulseWidths.size() || f.pointCounts.size() != f.pulseWidths.size()) {
        io.fail("FxdParams: pulseWidths, dataSpacing and pointCounts differ in length");
        return;
    }
    // Each array is stored whole before the next, not interleaved per pulse width. The reference
    // matters: the reader stores through it.
    for (auto& width : f.pulseWidths) io.u16(width);
    for (auto& spacing : f.dataSpacing) io.u32(spacing);
    for (auto& count : f.pointCounts) io.u32(count);
    io.u32(f.groupIndex);
    io.u16(f.backscatter);
    io.u32(f.averages);
    if (version == 2) io.u16(f.averagingTime);
    io.u32(f.acquisitionRange);
    if (version == 2) io.i32(f.acquisitionRangeDistance);
    io.i32(f.frontPanelOffset);
    io.u16(f.noiseFloorLevel);
    io.i16(f.noiseFloorScale);
    io.u16(f.powerOffset);
    io.u16(f.lossThreshold);
    io.u16(f.reflectanceThreshold);
    io.u16(f.endOfFibreThreshold);
    if (version == 2) {
        io.fixed(f.traceType, 2);
        for (auto& corner : f.window) io.i32(corner);
    }
}

template <class IO, class E>
void eventLayout(IO& io, E& e, int version) {
    io.u16(e.number);
    io.u32(e.time);
    io.i16(e.leadInAttenuation);
    io.i16(e.loss);
    io.i32(e.reflectance);
    io.fixed(e.code, 6);
    io.fixed(e.lossTechnique, 2);
    if (version == 2)
        for (auto& marker : e.markers) io.i32(marker);
    io.text(e.comment);
}

template <class IO, class K>
void keyEventsLayout(IO& io, K& k, int version) {
    // The least size of one event: 22 fixed bytes plus 1 for the comment make 23, and version 2
    // adds five 4-byte markers, 43. Keep it in step with eventLayout.
    count16(io, k.events, version == 2 ? 43 : 23);
    for (auto& event : k.events) eventLayout(io, event, version);
    io.i32(k.endToEndLoss);
    io.i32(k.endToEndStart);
    io.i32(k.endToEndEnd);
    io.u16(k.orl);
    io.i32(k.orlStart);
    io.i32(k.orlEnd);
}

template <class IO, class L>
void lnkParamsLayout(IO& io, L& l, int) {
    // 32 fixed bytes per landmark plus 1 for its comment.
    count16(io, l.landmarks, 33);
    for (auto& mark : l.landmarks) {
        io.u16(mark.number);
        io.fixed(mark.code, 2);
        io.i32(mark.location);
        io.u16(mark.relatedEvent);
        io.i32(mark.gpsLongitude);
        io.i32(mark.gpsLatitude);
        io.i16(mark.fiberCorrection);
        io.i32(mark.sheathMarkEntering);
        io.i32(mark.sheathMarkLeaving);
        io.fixed(mark.sheathUnits, 2);
        io.i16(mark.modeFieldDiameter);
        io.text(mark.comment);
    }
}

// DataPts: the total, the number of traces, then each trace's point
// count, scale factor and points.
template <class IO, class D>
void dataPtsLayout(IO& io, D& d, int) {
    // Passed through as held: neither direction compares it with the sum of the traces' own
    // counts.
    io.u32(d.totalPoints);
    if constexpr (reading<IO>) {
        std::int16_t traces = 0;
        // A trace without points still takes 6 bytes, a 4-byte count and a 2-byte scale factor.
        io.countS16(traces, 6);
        d.traces.resize(static_cast<std::size_t>(traces));
    } else {
        io.countS16(d.traces.size(), 6);
    }
    for (auto& trace : d.traces) {
        if constexpr (reading<IO>) {
            std::uint32_t count = 0;
            io.u32(count);
            io.i16(trace.scaleFactor);
            // Checked before the resize, since a 32-bit count can ask for nearly 8 GiB at 2 bytes
            // a point. On return this trace's points and all later traces stay unread, though
            // d.traces already has its full length.
            if (!io.fits(count, 2)) return;
            trace.points.resize(count);
        } else {
            io.count32(trace.points.size(), 2);
            io.i16(trace.scaleFactor);
        }
        // Reads or writes as many points as the vector holds, so the reader's resize must come
        // first.
        io.u16s(trace.points);
    }
}

}  // namespace sor::detail
