// A trace's own events measured once for every fit that measures them alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "otdr/fibre/fibre_analysis.h"

namespace otdr::fibre {

// Everything that decides how a trace's own event is measured besides the
// trace itself (see measureOnEachTrace): which event, its neighbours on
// the trace's axis, the group's tolerance, whether the group's event
// reflects, and the line.
struct OwnEventKey {
    std::size_t event = 0;  // index into the trace's measured.events
    std::int32_t previous = 0, next = 0;
    std::int32_t tolerance = 0;
    bool reflective = false;
    LineKind line = LineKind::leastSquares;

    auto operator<=>(const OwnEventKey&) const = default;
};

// The measurements of the traces' own events kept by trace (an index into
// the traces grouped), so that fitting one trace against many others
// measures each of its events once per set of neighbours: the measurement
// is a function of the trace and the key alone, so a kept one is the one
// measuring again would give. Safe to share between threads.
class OwnMeasurements {
public:
    explicit OwnMeasurements(std::size_t traces);

    // The kept measurement of `key` on trace `trace`, or measure() kept.
    DirectionalEvent of(std::size_t trace, const OwnEventKey& key, const std::function<DirectionalEvent()>& measure);

private:
    struct Shelf {
        std::mutex lock;
        std::map<OwnEventKey, DirectionalEvent> kept;
    };
    std::unique_ptr<Shelf[]> shelves_;
};

}  // namespace otdr::fibre
