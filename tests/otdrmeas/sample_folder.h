// The real instruments' files beside the checkout, for the tests that run the tool on them.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace otdrmeastest {

inline std::filesystem::path samplesFolder() {
    if (const char* folder = std::getenv("OTDRMEAS_SOR_SAMPLES")) return folder;
    return OTDRMEAS_SOR_SAMPLES;
}

// Every .sor file of the folder, sorted.
inline std::vector<std::filesystem::path> sampleFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(samplesFolder()))
        if (entry.path().extension() == ".sor") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace otdrmeastest
