// Vectors of four 32-bit lanes for the sums that run once per sample.
#pragma once

#include <cstdint>
#include <cstring>

namespace meas {

// GCC and Clang lower these vector types to SSE2 on x86 (part of x86-64, and
// required of every 32-bit x86 build), to NEON on 64-bit ARM, to 128-bit
// SIMD in WebAssembly and to plain scalar code on a target without a vector
// unit (s390x before z13); their operators work lane by lane, so every
// lowering gives the same bits. A comparison gives -1 in a lane where it
// holds and 0 elsewhere.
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

// The sums of the lanes of a, b, c and d, as the lanes of one vector, each
// modulo 2^32: a transposition in six shuffles and three additions, where
// taking the sixteen lanes one by one would cost a move each.
inline U32x4 laneSums(U32x4 a, U32x4 b, U32x4 c, U32x4 d) noexcept {
    const U32x4 ab = __builtin_shufflevector(a, b, 0, 4, 1, 5) + __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const U32x4 cd = __builtin_shufflevector(c, d, 0, 4, 1, 5) + __builtin_shufflevector(c, d, 2, 6, 3, 7);
    return __builtin_shufflevector(ab, cd, 0, 1, 4, 5) + __builtin_shufflevector(ab, cd, 2, 3, 6, 7);
}

}  // namespace meas
