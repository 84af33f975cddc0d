// A simulated link under a real file's settings: its pulse, spacing, range,
// events (from its table), attenuation, levels over its floor and its noise,
// so that the simulator's traces can be set beside the file's.
#pragma once

#include <algorithm>
#include <cmath>

#include "otdr/simulate/simulator.h"
#include "trace_calibration.h"

namespace calibration {

// The file's floor: the median after its end, else its lowest sample.
inline double floorOf(const Trace& t) {
    const double lowest = *std::min_element(t.db.begin(), t.db.end());
    const std::optional<AfterEnd> after = afterEnd(t);
    return after ? lowest + after->medianDb : lowest;
}

// The link of `mapped` (whose measures are `t`) on the simulator, with the
// given receiver and floor. Positions count from the file's first sample.
// The backscatter's level and slope are the least-squares line through the
// noise windows' levels with the table's losses before each added back; the
// receiver noise gives the windows' median rms at their level; the start
// level keeps the file's headroom from its highest sample to the receiver's
// full scale; the table's events are the link's, its first event at 0 the
// front panel's reflection; a saturated end reflects as glass to air.
inline otdr::LinkModel simulatedLike(const sor::MappedTrace& mapped, const Trace& t,
                                     const otdr::ReceiverModel& receiver, const otdr::FloorModel& floor,
                                     std::uint64_t seed = 1) {
    otdr::LinkModel model;
    model.receiver = receiver;
    model.floor = floor;
    model.seed = seed;
    model.pulseNs = mapped.record.pulseWidth;
    model.spacingM = std::round(t.spacingM * 100.0) / 100.0;
    model.rangeM = static_cast<double>(t.db.size() - 1) * t.spacingM;
    model.backscatterDb = (mapped.record.bscLevel + 10000.0 * std::log10(mapped.record.pulseWidth)) / 1000.0;
    const std::optional<Event> end = t.end();
    model.fibreEndM = end ? end->positionM - t.startM : model.rangeM;

    const double floorDb = floorOf(t);
    const std::vector<NoiseStats> windows = stretchNoise(t, floorDb);
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    std::vector<double> additive;
    for (const NoiseStats& w : windows) {
        double y = w.levelDb;
        for (const Event& e : t.events)
            if (e.positionM < w.positionM && e.lossDb) y += *e.lossDb;
        const double x = w.positionM - t.startM;
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        additive.push_back(std::log10(w.rmsDb) + w.levelDb / 5.0);
    }
    const double d = n * sxx - sx * sx;
    const double slope = n > 1 && d != 0.0 ? (n * sxy - sx * sy) / d : -0.0002;
    const double startOverFloor = n > 0 ? (sy - slope * sx) / n : 20.0;
    model.attenuationDbPerKm = std::max(0.0, -slope * 1000.0);

    const double highest = *std::max_element(t.db.begin(), t.db.end());
    const double headroom = highest - (floorDb + startOverFloor);
    model.startLevelDb = std::min(40.0, otdr::clipLevelDb() - std::max(headroom, 0.5));
    const double simFloor = model.startLevelDb - startOverFloor;
    const double add = additive.empty() ? 1.0 : quantile(additive, 0.5);
    model.noiseLevelDb = 5.0 * add + simFloor - 5.0 * std::log10(5.0 / std::log(10.0));

    for (const sor::MappedEvent& e : mapped.events) {
        const double x = e.position / 100.0 - t.startM;
        const std::optional<double> reflectance =
            e.reflective && e.reflectance && *e.reflectance > 0 ? std::optional(*e.reflectance / 1000.0) : std::nullopt;
        if (e.endOfFibre || (end && std::abs(e.position / 100.0 - end->positionM) < 1e-6)) {
            // A saturated end's reflectance is understated: it is glass to air.
            model.fibreEndReflective = reflectance.has_value() || e.saturated;
            if (reflectance) model.fibreEndReflectanceDb = e.saturated ? 14.7 : *reflectance;
            continue;
        }
        if (x < t.pulseM) {
            if (reflectance) model.frontPanelReflectanceDb = *reflectance;
            continue;
        }
        if (x >= model.fibreEndM) continue;
        const double loss = e.loss ? *e.loss / 1000.0 : 0.0;
        if (reflectance)
            model.events.push_back({otdr::EventKind::connector, x, loss, reflectance});
        else if (loss < 0.0)
            model.events.push_back({otdr::EventKind::gain, x, loss, std::nullopt});
        else if (loss > 0.0)
            model.events.push_back({otdr::EventKind::splice, x, loss, std::nullopt});
    }
    if (!model.frontPanelReflectanceDb && receiver.noiseThroughReceiver)
        model.frontPanelReflectanceDb = otdr::kCalibratedFrontPanelDb;
    return model;
}

// The trace of a simulated link as the measures see a file's.
inline Trace traceOf(const otdr::SimulatedLink& link) {
    Trace t;
    for (std::uint16_t level : link.trace.levels) {
        t.units.push_back(level);
        t.db.push_back(level / 1000.0);
    }
    t.spacingM = link.trace.record.sampleSpacing / 100.0;
    t.pulseM = otdr::pulseLengthM(link.model.pulseNs);
    // The front panel's reflection, as a file's table lists it.
    if (link.model.frontPanelReflectanceDb) t.events.push_back({0.0, true, false, false, 0.0});
    for (const otdr::LinkEvent& e : link.events) {
        if (e.kind == otdr::EventKind::echo) continue;
        Event event;
        event.positionM = e.positionM;
        event.reflective = e.reflectanceDb.has_value();
        event.end = e.kind == otdr::EventKind::fibreEnd;
        event.lossDb = e.lossDb;
        t.events.push_back(event);
    }
    return t;
}

}  // namespace calibration
