// A trace record together with the sample arrays it points to.
#pragma once

#include <cstdint>
#include <vector>

#include "measqelm.h"

namespace otdr {

// The library only reads a record through its pointers; this keeps the
// arrays alive beside it and re-points the record whenever it is handed out,
// so that copies and moves never leave a dangling pointer.
struct OwnedTrace {
    TraceRecord record{};
    std::vector<std::uint16_t> levels;
    std::vector<std::uint32_t> linear;

    const TraceRecord& get() {
        record.levels = levels.data();
        record.linear = linear.data();
        return record;
    }
};

}  // namespace otdr
