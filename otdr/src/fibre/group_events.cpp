// A group's events, the analysis's first half: laid on the group's axis, measured on each trace, combined.
#include "group_events.h"

#include <utility>

#include "bidirectional_events.h"
#include "combined_events.h"
#include "end_fibres.h"
#include "wavelength_events.h"

namespace otdr::fibre {

GroupEvents groupEvents(const GroupView& view, const FibreOptions& options, OwnMeasurements* own) {
    PlacedEvents placed = placeEndFibres(view, combinedEvents(view), options);
    GroupEvents out;
    out.measured = measureOnEachTrace(view, placed.events, options.line, own);
    out.events =
        compareWavelengths(combineDirections(view, std::move(placed.events), out.measured), options.bendThresholdDb);
    out.launch = std::move(placed.launch);
    out.receive = std::move(placed.receive);
    return out;
}

}  // namespace otdr::fibre
