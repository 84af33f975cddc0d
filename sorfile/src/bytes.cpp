// Bounded little-endian reading and writing of a block's fields.
#include "bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace sor::detail {

// Converts between a block's little-endian bytes and typed fields, in both directions. The reading
// half moves one position through a range of the file, and each read checks the remaining length,
// or searches for a terminator within it, before it touches a byte. The writing half appends to a
// vector the caller owns and goes on appending after an error, so failed() must be tested before
// the output is used. The range must satisfy begin <= end <= file size, because remaining() is an
// unsigned subtraction.
FieldReader::FieldReader(std::span<const std::uint8_t> file, std::size_t begin, std::size_t end, std::string block)
    : file_(file), position_(begin), end_(end), block_(std::move(block)) {}

void FieldReader::fail(std::string what) {
    if (failed_) return;
    failed_ = true;
    error_ = ReadError{block_, position_, std::move(what)};
}

// Checks only; the caller advances position_ after reading, so an error here reports the offset
// where the field starts.
bool FieldReader::take(std::size_t bytes, const char* what) {
    if (failed_) return false;
    if (remaining() < bytes) {
        fail(std::string(what) + " needs " + std::to_string(bytes) + " bytes, the block has " +
             std::to_string(remaining()) + " left");
        return false;
    }
    return true;
}

void FieldReader::u16(std::uint16_t& value) {
    value = 0;
    if (!take(2, "a 16-bit field")) return;
    value = static_cast<std::uint16_t>(file_[position_] | (file_[position_ + 1] << 8));
    position_ += 2;
}

void FieldReader::u16s(std::span<std::uint16_t> values) {
    // Checked by division before 2 * values.size() is used as a length.
    if (!fits(values.size(), 2)) {
        std::fill(values.begin(), values.end(), std::uint16_t{0});
        return;
    }
    if (values.empty()) return;  // memcpy takes no null pointer, not even for 0 bytes
    const std::uint8_t* bytes = file_.data() + position_;
    if constexpr (std::endian::native == std::endian::little) {
        // The fields are the values' own bytes in memory.
        std::memcpy(values.data(), bytes, 2 * values.size());
    } else {
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    position_ += 2 * values.size();
}

void FieldReader::i16(std::int16_t& value) {
    std::uint16_t raw = 0;
    u16(raw);
    value = static_cast<std::int16_t>(raw);
}

void FieldReader::u32(std::uint32_t& value) {
    value = 0;
    if (!take(4, "a 32-bit field")) return;
    // Runs from the highest byte down, so bytes 78 56 34 12 build 0x12, 0x1234, 0x123456, then
    // 0x12345678.
    for (std::size_t i = 4; i-- > 0;) value = (value << 8) | file_[position_ + i];
    position_ += 4;
}

void FieldReader::i32(std::int32_t& value) {
    std::uint32_t raw = 0;
    u32(raw);
    value = static_cast<std::int32_t>(raw);
}

void FieldReader::fixed(std::string& value, std::size_t width) {
    value.clear();
    // On failure the string stays empty rather than `width` bytes long.
    if (!take(width, "a fixed text field")) return;
    value.assign(reinterpret_cast<const char*>(file_.data() + position_), width);
    position_ += width;
}

void FieldReader::text(std::string& value) {
    value.clear();
    if (failed_) return;
    const auto* begin = file_.data() + position_;
    const auto* end = file_.data() + end_;
    // The search stops at the block's end, so an unterminated text cannot run on into the next
    // block.
    const auto* terminator = std::find(begin, end, std::uint8_t{0});
    if (terminator == end) {
        fail("text without its terminating 0 before the block's end");
        return;
    }
    value.assign(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(terminator - begin));
    // The extra 1 steps over the terminator: "AB" advances by 3, an empty text by 1.
    position_ += value.size() + 1;
}

bool FieldReader::fits(std::uint64_t count, std::size_t elementBytes) {
    if (failed_) return false;
    // Dividing avoids the overflow that count * elementBytes could have. With 10 bytes left and 4
    // per element, 2 passes and 3 fails. The max keeps an element size of 0 from dividing by zero.
    if (count > remaining() / std::max<std::size_t>(elementBytes, 1)) {
        fail("a count of " + std::to_string(count) + " needs at least " + std::to_string(elementBytes) +
             " bytes each, the block has " + std::to_string(remaining()) + " left");
        return false;
    }
    return true;
}

void FieldReader::count16(std::uint16_t& value, std::size_t elementBytes) {
    u16(value);
    // A refused count becomes 0, so a loop or resize driven by it does nothing. After a failed
    // read, fits() returns false as well.
    if (!fits(value, elementBytes)) value = 0;
}

void FieldReader::count32(std::uint32_t& value, std::size_t elementBytes) {
    u32(value);
    if (!fits(value, elementBytes)) value = 0;
}

void FieldReader::countS16(std::int16_t& value, std::size_t elementBytes) {
    i16(value);
    // Tested before the cast below, which would turn -1 into a huge unsigned count and report that
    // instead.
    if (value < 0) {
        fail("a negative count " + std::to_string(value));
        value = 0;
        return;
    }
    if (!fits(static_cast<std::uint64_t>(value), elementBytes)) value = 0;
}

std::vector<std::uint8_t> FieldReader::rest() {
    if (failed_) return {};
    std::vector<std::uint8_t> bytes(file_.begin() + static_cast<std::ptrdiff_t>(position_),
                                    file_.begin() + static_cast<std::ptrdiff_t>(end_));
    // Consumes the block, so a second call returns nothing.
    position_ = end_;
    return bytes;
}

void FieldWriter::fail(std::string what) {
    // An empty error_ means no failure, so `what` must not be empty.
    if (error_.empty()) error_ = std::move(what);
}

void FieldWriter::u16(std::uint16_t value) {
    out_.push_back(static_cast<std::uint8_t>(value));
    out_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void FieldWriter::u16s(std::span<const std::uint16_t> values) {
    const std::size_t at = out_.size();
    // Grows once for the whole array, then fills by index, low byte first whatever the host's byte
    // order.
    out_.resize(at + 2 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        out_[at + 2 * i] = static_cast<std::uint8_t>(values[i]);
        out_[at + 2 * i + 1] = static_cast<std::uint8_t>(values[i] >> 8);
    }
}

void FieldWriter::u32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<std::uint8_t>(value >> shift));
}

void FieldWriter::fixed(const std::string& value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out_.push_back(i < value.size() ? static_cast<std::uint8_t>(value[i]) : ' ');
}

void FieldWriter::text(const std::string& value) {
    // An inner 0 would end the text early when read back and shift every field after it.
    if (value.find('\0') != std::string::npos) fail("text holds a 0 byte: " + value.substr(0, value.find('\0')));
    out_.insert(out_.end(), value.begin(), value.end());
    out_.push_back(0);
}

void FieldWriter::bytes(std::span<const std::uint8_t> value) { out_.insert(out_.end(), value.begin(), value.end()); }

void FieldWriter::count16(std::size_t value, std::size_t) {
    // The low 16 bits are still written after the error: 65536 goes out as 0.
    if (value > std::numeric_limits<std::uint16_t>::max()) fail("a count of " + std::to_string(value) + " exceeds 65535");
    u16(static_cast<std::uint16_t>(value));
}

void FieldWriter::count32(std::size_t value, std::size_t) {
    if (value > std::numeric_limits<std::uint32_t>::max()) fail("a count of " + std::to_string(value) + " exceeds 32 bits");
    u32(static_cast<std::uint32_t>(value));
}

void FieldWriter::countS16(std::size_t value, std::size_t) {
    // The field is signed when read: 32768 would come back as -32768, which the reader refuses as
    // a negative count.
    if (value > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
        fail("a count of " + std::to_string(value) + " exceeds 32767");
    u16(static_cast<std::uint16_t>(value));
}

}  // namespace sor::detail
