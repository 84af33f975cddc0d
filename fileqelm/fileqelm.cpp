// Level conversions by table: exact roundings, the same bits on every platform.
#include "fileqelm.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "level_tables.inc"

namespace {

static_assert(std::size(kLinearOfLevel) == FILEQELM_LEVEL_MAX + 1);
static_assert(std::size(kLevelThreshold) == FILEQELM_LEVEL_MAX);

}  // namespace

extern "C" FILEQELM_API uint32_t FILEQELM_CALL e_log(uint32_t linear) {
    // kLevelThreshold[L] is the smallest value whose level is above L, so
    // the level is the number of thresholds at or below the value.
    return static_cast<uint32_t>(std::upper_bound(std::begin(kLevelThreshold), std::end(kLevelThreshold), linear) -
                                 std::begin(kLevelThreshold));
}

extern "C" FILEQELM_API uint32_t FILEQELM_CALL e_cnvlin(uint32_t level) {
    const uint32_t level16 = level & 0xFFFFu;
    return level16 > FILEQELM_LEVEL_MAX ? 0xFFFFFFFFu : kLinearOfLevel[level16];
}
