// The trace files named on a command line.
#include "trace_paths.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "otdr/trace/trace_file.h"

namespace otdrmeas {
namespace {

bool isTraceFile(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension == ".sor";
}

}  // namespace

std::vector<std::string> expandTracePaths(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        std::error_code error;
        if (!std::filesystem::is_directory(path, error)) {
            files.push_back(path);
            continue;
        }
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
            if (entry.is_regular_file(error) && isTraceFile(entry.path())) found.push_back(entry.path().string());
        if (error) throw otdr::FileError(fmt::format("cannot list {}: {}", path, error.message()));
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

}  // namespace otdrmeas
