// A trace's own events measured once for every fit that measures them alike.
#include "own_measurements.h"

namespace otdr::fibre {

OwnMeasurements::OwnMeasurements(std::size_t traces) : shelves_(std::make_unique<Shelf[]>(traces)) {}

DirectionalEvent OwnMeasurements::of(std::size_t trace, const OwnEventKey& key,
                                     const std::function<DirectionalEvent()>& measure) {
    Shelf& shelf = shelves_[trace];
    {
        const std::scoped_lock hold(shelf.lock);
        if (const auto found = shelf.kept.find(key); found != shelf.kept.end()) return found->second;
    }
    // Measured outside the lock: two threads measuring one key at once give
    // the same measurement, and the first kept stays.
    DirectionalEvent measured = measure();
    const std::scoped_lock hold(shelf.lock);
    return shelf.kept.emplace(key, std::move(measured)).first->second;
}

}  // namespace otdr::fibre
