// The samples of reflections, and the runs between them.
#include <algorithm>

#include "analysis/candidate.h"

namespace otdr::analysis {

Mask::Mask(std::int64_t count)
    : masked_(static_cast<std::size_t>(count), 0), runStart_(masked_.size()), runEnd_(masked_.size()) {}

// Clipped to the trace, and ranges may overlap. The runs do not follow until finish() is called,
// so exclude everything first.
void Mask::exclude(std::int64_t from, std::int64_t to) {
    const auto count = static_cast<std::int64_t>(masked_.size());
    for (std::int64_t j = std::max<std::int64_t>(from, 0); j <= std::min(to, count - 1); ++j)
        masked_[static_cast<std::size_t>(j)] = 1;
}

// Gives each sample the first and last index of its run of equal flags, masked or not: flags 0, 1,
// 1, 0 give starts 0, 1, 1, 3 and ends 0, 2, 2, 3.
void Mask::finish() {
    const std::size_t count = masked_.size();
    std::int32_t start = 0;
    for (std::size_t j = 0; j < count; ++j) {
        if (j > 0 && masked_[j] != masked_[j - 1]) start = static_cast<std::int32_t>(j);
        runStart_[j] = start;
    }
    std::int32_t end = static_cast<std::int32_t>(count) - 1;
    for (std::size_t k = count; k-- > 0;) {
        if (k + 1 < count && masked_[k] != masked_[k + 1]) end = static_cast<std::int32_t>(k);
        runEnd_[k] = end;
    }
}

}  // namespace otdr::analysis
