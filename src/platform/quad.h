// Quadruple precision (113-bit significands) for the table generators and
// the tests' reference values, never for the library's own numbers.
#pragma once

#include <cfloat>

#if LDBL_MANT_DIG == 113
#include <cmath>
#else
#include <quadmath.h>
#endif

namespace meas {

// Where long double already is quadruple (64-bit ARM and s390x Linux,
// which have no libquadmath) it is the type, with the C library's
// functions; elsewhere GCC's __float128 with libquadmath's (link
// quadmath).
#if LDBL_MANT_DIG == 113
using Quad = long double;
inline Quad quadPow(Quad x, Quad y) noexcept { return std::pow(x, y); }
inline Quad quadLog10(Quad x) noexcept { return std::log10(x); }
inline Quad quadFloor(Quad x) noexcept { return std::floor(x); }
inline Quad quadCeil(Quad x) noexcept { return std::ceil(x); }
inline Quad quadAbs(Quad x) noexcept { return std::fabs(x); }
inline Quad quadMin(Quad x, Quad y) noexcept { return std::fmin(x, y); }
#else
using Quad = __float128;
inline Quad quadPow(Quad x, Quad y) noexcept { return powq(x, y); }
inline Quad quadLog10(Quad x) noexcept { return log10q(x); }
inline Quad quadFloor(Quad x) noexcept { return floorq(x); }
inline Quad quadCeil(Quad x) noexcept { return ceilq(x); }
inline Quad quadAbs(Quad x) noexcept { return fabsq(x); }
inline Quad quadMin(Quad x, Quad y) noexcept { return fminq(x, y); }
#endif

}  // namespace meas
