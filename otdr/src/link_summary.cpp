// The link summary measured at the file's own markers.
#include "otdr/link_summary.h"

#include <algorithm>

namespace otdr {

LinkSummary summariseLink(const sor::MappedTrace& trace) {
    const TraceRecord& record = *trace.get();
    const auto inside = [&](std::int32_t p) { return std::clamp(p, record.distStart, record.distEnd); };
    LinkSummary link;
    link.endToEndFrom = inside(trace.endToEndMarkers[0]);
    link.endToEndTo = inside(trace.endToEndMarkers[1]);
    link.endToEndLoss = sectionLoss(record, link.endToEndFrom, link.endToEndTo, LineKind::twoPoint);
    link.orlFrom = trace.orl ? inside(trace.orlMarkers[0]) : link.endToEndFrom;
    link.orlTo = trace.orl ? inside(trace.orlMarkers[1]) : link.endToEndTo;
    link.orl = measureReturnLoss(record, link.orlFrom, link.orlTo);
    return link;
}

}  // namespace otdr
