// Bounded little-endian reading and writing of a block's fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sorfile/io.h"

namespace sor::detail {

// Reads fields from bytes [position, end) of a file. The first fault is
// kept as the error; every later read yields zeros and empty text, so a
// layout reads to its end without checks and the caller tests failed().
class FieldReader {
public:
    FieldReader(std::span<const std::uint8_t> file, std::size_t begin, std::size_t end, std::string block);

    void u16(std::uint16_t& value);
    // 16-bit fields into every element of `values`; fails, leaving zeros,
    // unless the block holds two bytes for each.
    void u16s(std::span<std::uint16_t> values);
    void i16(std::int16_t& value);
    void u32(std::uint32_t& value);
    void i32(std::int32_t& value);
    void fixed(std::string& value, std::size_t width);
    void text(std::string& value);

    // A count that `elementBytes` bytes per element must follow: fails
    // unless that many bytes remain, so no allocation outgrows the input.
    void count16(std::uint16_t& value, std::size_t elementBytes);
    void count32(std::uint32_t& value, std::size_t elementBytes);
    void countS16(std::int16_t& value, std::size_t elementBytes);
    // An element count read earlier in the block, checked like count16.
    bool fits(std::uint64_t count, std::size_t elementBytes);

    void fail(std::string what);
    bool failed() const noexcept { return failed_; }
    const ReadError& error() const noexcept { return error_; }
    std::size_t position() const noexcept { return position_; }
    std::size_t remaining() const noexcept { return end_ - position_; }
    std::vector<std::uint8_t> rest();

private:
    bool take(std::size_t bytes, const char* what);

    std::span<const std::uint8_t> file_;
    std::size_t position_;
    std::size_t end_;
    std::string block_;
    ReadError error_;
    bool failed_ = false;
};

// Appends fields to a byte vector; the mirror of FieldReader. Counts that
// do not fit their field are kept as the first error.
class FieldWriter {
public:
    explicit FieldWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void u16(std::uint16_t value);
    void u16s(std::span<const std::uint16_t> values);
    void i16(std::int16_t value) { u16(static_cast<std::uint16_t>(value)); }
    void u32(std::uint32_t value);
    void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
    void fixed(const std::string& value, std::size_t width);
    void text(const std::string& value);
    void bytes(std::span<const std::uint8_t> value);

    void count16(std::size_t value, std::size_t elementBytes);
    void count32(std::size_t value, std::size_t elementBytes);
    void countS16(std::size_t value, std::size_t elementBytes);
    bool fits(std::uint64_t, std::size_t) { return true; }

    void fail(std::string what);
    bool failed() const noexcept { return !error_.empty(); }
    const std::string& error() const noexcept { return error_; }

private:
    std::vector<std::uint8_t>& out_;
    std::string error_;
};

}  // namespace sor::detail
