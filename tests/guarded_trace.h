// Copies of a trace record, its samples, markers and results against
// inaccessible guard pages: a read past the end or a stray write faults.
#pragma once

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "measqelm.h"
#include "trace_fixture.h"

namespace meastest {

// Relative index of `position` by the library's documented rule, formed in
// 64 bits; independent of the library's own conversion. Requires spacing > 0.
inline std::int64_t referenceIndex(std::int32_t position, const TraceRecord& record) {
    const auto absolute = [&](std::int64_t p) {
        const std::int64_t s = record.sampleSpacing;
        const std::int64_t q = p / s;
        return q + (p - q * s >= s / 2 ? 1 : 0);
    };
    return absolute(position) - absolute(record.distStart);
}

// Samples the caller must supply: one for every relative index from 0 to the
// index of distEnd. None when the spacing gives no index or distEnd lies
// below distStart, where no measurement may read a sample.
inline std::size_t requiredSamples(const TraceRecord& record) {
    if (record.sampleSpacing <= 0 || record.distEnd < record.distStart) return 0;
    return static_cast<std::size_t>(std::max<std::int64_t>(referenceIndex(record.distEnd, record) + 1, 0));
}

// A copy of `size` bytes on pages of their own, its last byte right before
// an inaccessible page and its first page after another one: read-only for
// what a call is given, writable for what it fills. Under ASan the unused
// bytes before the copy are poisoned too, so accesses below it report.
class GuardedBytes {
public:
    enum class Access { readOnly, writable };

    GuardedBytes(const void* bytes, std::size_t size, Access access = Access::readOnly) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t dataSize = (size + page - 1) / page * page;
        mappedSize_ = dataSize + 2 * page;
        void* mapped = mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
        base_ = static_cast<unsigned char*>(mapped);
        unsigned char* const firstDataPage = base_ + page;
        unsigned char* const upperGuard = firstDataPage + dataSize;
        data_ = upperGuard - size;
        if (size != 0) std::memcpy(data_, bytes, size);
        slack_ = static_cast<std::size_t>(data_ - firstDataPage);
        ASAN_POISON_MEMORY_REGION(firstDataPage, slack_);
        protect(base_, page, PROT_NONE);
        protect(upperGuard, page, PROT_NONE);
        if (dataSize != 0 && access == Access::readOnly) protect(firstDataPage, dataSize, PROT_READ);
    }

    template <class T>
    explicit GuardedBytes(const T& object, Access access = Access::readOnly)
        : GuardedBytes(&object, sizeof(T), access) {}

    ~GuardedBytes() {
        // Unpoisoned before unmapping: the addresses may be mapped again.
        ASAN_UNPOISON_MEMORY_REGION(data_ - slack_, slack_);
        munmap(base_, mappedSize_);
    }

    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    const void* data() const { return data_; }
    template <class T>
    const T* as() const {
        return static_cast<const T*>(data());
    }
    // Only for a writable copy.
    template <class T>
    T* asWritable() {
        return static_cast<T*>(static_cast<void*>(data_));
    }

private:
    static void protect(void* address, std::size_t size, int protection) {
        if (mprotect(address, size, protection) != 0)
            throw std::system_error(errno, std::generic_category(), "mprotect");
    }

    unsigned char* base_ = nullptr;
    std::size_t mappedSize_ = 0;
    unsigned char* data_ = nullptr;
    std::size_t slack_ = 0;
};

// A result record or out-parameter alone on a writable page that ends at an
// inaccessible one: a write past it faults.
template <class T>
class GuardedResult {
public:
    explicit GuardedResult(const T& initial) : bytes_(initial, GuardedBytes::Access::writable) {}
    T* get() { return bytes_.asWritable<T>(); }
    const T& value() const { return *bytes_.as<T>(); }

private:
    GuardedBytes bytes_;
};

// A record, its levels and its linear words, each in GuardedBytes: the two
// arrays hold exactly requiredSamples(record) samples, copied from the
// record's own arrays, and the record points to the copies.
class GuardedTrace {
public:
    explicit GuardedTrace(const TraceRecord& record) : GuardedTrace(record, requiredSamples(record)) {}

    // Only the first `samples` samples: fewer than the record requires show
    // that a call reads none past them.
    GuardedTrace(const TraceRecord& record, std::size_t samples)
        : count_(samples),
          levels_(record.levels, count_ * sizeof(std::uint16_t)),
          linear_(record.linear, count_ * sizeof(std::uint32_t)),
          record_(withArrays(record, levels(), linear())) {}

    // The trace's samples must cover the record's required samples.
    explicit GuardedTrace(Trace& trace) : GuardedTrace(*checkedCover(trace)) {}

    const TraceRecord* get() const { return record_.as<TraceRecord>(); }
    const std::uint16_t* levels() const { return levels_.as<std::uint16_t>(); }
    const std::uint32_t* linear() const { return linear_.as<std::uint32_t>(); }
    std::size_t samples() const { return count_; }

private:
    static const TraceRecord* checkedCover(Trace& trace) {
        const std::size_t count = requiredSamples(trace.record);
        if (trace.levels.size() < count || trace.linear.size() < count)
            throw std::length_error("the trace holds fewer samples than its distEnd requires");
        return trace.sync();
    }

    static TraceRecord withArrays(TraceRecord record, const std::uint16_t* levels, const std::uint32_t* linear) {
        record.levels = levels;
        record.linear = linear;
        return record;
    }

    std::size_t count_;
    GuardedBytes levels_;
    GuardedBytes linear_;
    GuardedBytes record_;
};

}  // namespace meastest
