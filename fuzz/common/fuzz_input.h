// Reading a fuzz input front to back as little-endian integers; past its
// end every value reads as 0, so that every byte string decodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace measfuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    template <class T>
    T take() {
        static_assert(std::is_integral_v<T>);
        std::make_unsigned_t<T> value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i, ++position_)
            if (position_ < size_)
                value =
                    static_cast<std::make_unsigned_t<T>>(value | std::make_unsigned_t<T>(data_[position_]) << (8 * i));
        return static_cast<T>(value);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// The writing side, for the seed corpus.
class FuzzOutput {
public:
    template <class T>
    FuzzOutput& put(T value) {
        static_assert(std::is_integral_v<T>);
        const auto bits = static_cast<std::make_unsigned_t<T>>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) bytes_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        return *this;
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace measfuzz
