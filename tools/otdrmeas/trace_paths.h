// The trace files named on a command line: files, and the .sor files of directories.
#pragma once

#include <string>
#include <vector>

namespace otdrmeas {

// Files as given, and the .sor files of each directory (recursively, by a
// case-blind extension), sorted. Throws otdr::FileError when a directory
// cannot be listed.
std::vector<std::string> expandTracePaths(const std::vector<std::string>& paths);

}  // namespace otdrmeas
