// printf-style text for the reasons the fibre analysis gives people.
#pragma once

#include <string>

namespace otdr::fibre {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
formatted(const char* format, ...);

}  // namespace otdr::fibre
