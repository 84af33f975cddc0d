// The samples of reflections and steps' ramps, and the runs between them.
#include <algorithm>

#include "analysis/candidate.h"

namespace otdr::analysis {

Mask::Mask(std::int64_t count) : count_(count), masked_(static_cast<std::size_t>(count), 0) {}

void Mask::exclude(std::int64_t from, std::int64_t to) {
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, count_ - 1);
    if (from > to) return;
    for (std::int64_t j = from; j <= to; ++j) masked_[static_cast<std::size_t>(j)] = 1;
    intervals_.push_back({from, to});
}

void Mask::finish() {
    std::sort(intervals_.begin(), intervals_.end(),
              [](const Interval& a, const Interval& b) { return a.from < b.from; });
    std::vector<Interval> merged;
    for (const Interval& i : intervals_) {
        if (!merged.empty() && i.from <= merged.back().to + 1)
            merged.back().to = std::max(merged.back().to, i.to);
        else
            merged.push_back(i);
    }
    intervals_ = std::move(merged);
}

// The first interval that ends at or after j.
std::int64_t Mask::runStart(std::int64_t j) const {
    const auto after = std::lower_bound(intervals_.begin(), intervals_.end(), j,
                                        [](const Interval& i, std::int64_t k) { return i.to < k; });
    if (after != intervals_.end() && after->from <= j) return after->from;
    return after == intervals_.begin() ? 0 : std::prev(after)->to + 1;
}

std::int64_t Mask::runEnd(std::int64_t j) const {
    const auto after = std::lower_bound(intervals_.begin(), intervals_.end(), j,
                                        [](const Interval& i, std::int64_t k) { return i.to < k; });
    if (after == intervals_.end()) return count_ - 1;
    return after->from <= j ? after->to : after->from - 1;
}

}  // namespace otdr::analysis
