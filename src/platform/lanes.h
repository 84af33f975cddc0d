// Vectors of four 32-bit lanes for the sums that run once per sample.
#pragma once

#include <cstdint>
#include <cstring>

namespace meas {

// GCC and Clang lower these vector types to SSE2 on x86 (part of x86-64, and
// required of every 32-bit x86 build) and to plain scalar code on a target
// without a vector unit; their operators work lane by lane. A comparison
// gives -1 in a lane where it holds and 0 elsewhere.
typedef std::uint32_t U32x4 __attribute__((vector_size(16)));
typedef std::int32_t I32x4 __attribute__((vector_size(16)));
typedef std::int16_t I16x8 __attribute__((vector_size(16)));
typedef std::uint16_t U16x8 __attribute__((vector_size(16)));

// The 16 bytes at `from`, at any alignment, as four lanes: lane i holds the
// i-th 32-bit word. Read from 16-bit samples, a lane holds two of them, in
// the target's byte order.
inline U32x4 loadLanes(const void* from) noexcept {
    U32x4 lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

}  // namespace meas
