// The group's wavelengths, tolerance and members by direction and wavelength.
#include "group_view.h"

#include <algorithm>

#include "otdr/fibre/trace_alignment.h"

namespace otdr::fibre {

std::optional<std::size_t> GroupView::memberAt(FibreDirection direction, std::int32_t wavelengthNm) const {
    for (std::size_t m = 0; m < members().size(); ++m)
        if (members()[m].direction == direction && memberWavelength[m] == wavelengthNm) return m;
    return std::nullopt;
}

bool GroupView::hasDirection(FibreDirection direction) const {
    return std::any_of(members().begin(), members().end(),
                       [&](const GroupMember& member) { return member.direction == direction; });
}

std::int64_t fibreStartOf(const FibreTrace& trace) {
    const auto& stretch = trace.file.trace.launchStretch;
    return stretch ? (*stretch)[0] : 0;
}

GroupView viewOf(std::span<const FibreTrace> traces, const TraceGroup& group) {
    GroupView view{traces, &group, {}, {}, 0};
    for (std::size_t m = 0; m < group.members.size(); ++m) {
        view.tolerance = std::max(view.tolerance, matchTolerance(view.traceOf(m), view.traceOf(m)));
        std::optional<std::int32_t> wavelength;
        for (std::size_t n = 0; n < m && !wavelength; ++n)
            if (sameWavelength(view.traceOf(m), view.traceOf(n))) wavelength = view.memberWavelength[n];
        view.memberWavelength.push_back(wavelength.value_or(view.traceOf(m).wavelengthNm));
        view.wavelengths.push_back(view.memberWavelength.back());
    }
    std::sort(view.wavelengths.begin(), view.wavelengths.end());
    view.wavelengths.erase(std::unique(view.wavelengths.begin(), view.wavelengths.end()), view.wavelengths.end());
    return view;
}

}  // namespace otdr::fibre
