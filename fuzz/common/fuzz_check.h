// The fuzz targets' assertion: stays on in every build and aborts, which
// libFuzzer and the replay report as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace measfuzz {

[[noreturn]] inline void checkFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

}  // namespace measfuzz

#define FUZZ_CHECK(condition) ((condition) ? (void)0 : measfuzz::checkFailed(#condition, __FILE__, __LINE__))
