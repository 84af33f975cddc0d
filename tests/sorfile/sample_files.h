// The real instruments' files beside the checkout, for the tests that read them.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "sorfile/io.h"

namespace sortest {

inline std::string samplePath(const std::string& name) { return std::string(SOR_SAMPLES_DIR) + "/" + name; }

// Reads a sample, or skips the calling test when the folder is absent.
#define SOR_READ_SAMPLE_OR_SKIP(result, name)                                                              \
    if (!std::filesystem::exists(sortest::samplePath(name)))                                               \
        GTEST_SKIP() << "sample folder " SOR_SAMPLES_DIR " is absent: the real instruments' files are not " \
                        "tested";                                                                           \
    const sor::ReadResult result = sor::readSorFile(sortest::samplePath(name));                            \
    ASSERT_TRUE(result.ok) << result.error.message()

inline const char* const kSampleNames[] = {"example1-noyes-ofl280.sor", "example3-anritsu-accessmastermt9085.sor",
                                           "demo_ab.sor", "M200_Sample_005_S13.sor"};

}  // namespace sortest
