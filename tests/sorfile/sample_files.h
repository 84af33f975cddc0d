// The real instruments' files beside the checkout, for the tests that read them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sorfile/io.h"

namespace sortest {

inline std::string samplePath(const std::string& name) { return std::string(SOR_SAMPLES_DIR) + "/" + name; }

inline std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names of every trace file in the sample folder (extension .sor in
// any case), sorted; empty when the folder is absent.
inline std::vector<std::string> sampleFolderFiles() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(SOR_SAMPLES_DIR, error)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (entry.is_regular_file() && extension == ".sor") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Skips the calling test when the folder holds no trace file.
#define SOR_SKIP_WITHOUT_SAMPLES(names) \
    if (names.empty())                  \
    GTEST_SKIP() << "no trace files in " SOR_SAMPLES_DIR ": the real instruments' files are not tested"

// Reads a sample, or skips the calling test when the folder is absent.
#define SOR_READ_SAMPLE_OR_SKIP(result, name)                                   \
    if (!std::filesystem::exists(sortest::samplePath(name)))                    \
        GTEST_SKIP() << "sample folder " SOR_SAMPLES_DIR                        \
                        " is absent: the real instruments' files are not "      \
                        "tested";                                               \
    const sor::ReadResult result = sor::readSorFile(sortest::samplePath(name)); \
    ASSERT_TRUE(result.ok) << result.error.message()

}  // namespace sortest
