// The command line: subcommands, their arguments and options.
#pragma once

namespace otdrmeas {

// Parses the command line, runs the command and returns the exit status:
// 0 done, 1 a file could not be read or measured, 2 a usage error.
int runCommandLine(int argc, char** argv);

}  // namespace otdrmeas
