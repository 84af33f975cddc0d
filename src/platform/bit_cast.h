// Reinterpreting an object's bytes as another type of the same size.
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>

namespace meas {

// bitCast: std::bit_cast where the standard library has it; libc++ 13 (the
// one Emscripten 3.1 ships) lacks it, and the same bytes copied by memcpy
// give the same value there, so the sources stay one for every target.
template <class To, class From>
inline To bitCast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<To>(from);
#else
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
#endif
}

}  // namespace meas
