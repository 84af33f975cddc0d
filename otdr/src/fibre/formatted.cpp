// printf-style text into a string of the length it needs.
#include "formatted.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace otdr::fibre {

std::string formatted(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length < 0) {
        va_end(again);
        return {};
    }
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    return std::string(text.data(), static_cast<std::size_t>(length));
}

}  // namespace otdr::fibre
