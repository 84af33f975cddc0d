// Running the built otdrmeas binary and reading what it printed.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

namespace otdrmeastest {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A directory of this test process's own: ctest runs the tests of one
// binary as parallel processes, which must not share files.
inline std::filesystem::path processDirectory() {
    return std::filesystem::path(testing::TempDir()) / ("otdrmeas-" + std::to_string(::getpid()));
}

// Removes this process's directory once every test has run and passed, so
// that runs leave nothing behind; a failure keeps the files it wrote for a
// look.
class ProcessDirectoryCleanup : public testing::Environment {
public:
    void TearDown() override {
        if (!testing::UnitTest::GetInstance()->Passed()) return;
        std::error_code ignored;
        std::filesystem::remove_all(processDirectory(), ignored);
    }
};
inline testing::Environment* const processDirectoryCleanup =
    testing::AddGlobalTestEnvironment(new ProcessDirectoryCleanup);

// A fresh directory for one test's files.
inline std::filesystem::path scratchDirectory() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    auto path = processDirectory() / (std::string(test->test_suite_name()) + "." + test->name());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// Runs `program` (shell words) with `args`, stdout and stderr captured apart.
inline ToolRun runProgram(const std::string& program, const std::vector<std::string>& args) {
    std::filesystem::create_directories(processDirectory());
    const auto errPath = processDirectory() / "stderr.txt";
    std::string command = program;
    for (const std::string& arg : args) command += " " + shellQuoted(arg);
    command += " 2>" + shellQuoted(errPath.string());
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = readText(errPath);
    return run;
}

// Runs the otdrmeas of this build; a cross build's through its emulator
// (OTDRMEAS_RUNNER, shell words).
inline ToolRun runTool(const std::vector<std::string>& args) {
    return runProgram(OTDRMEAS_RUNNER + shellQuoted(OTDRMEAS_BINARY), args);
}

// Runs otdrmeas and parses its JSON; fails the test when it does not exit 0.
inline nlohmann::json runJson(std::vector<std::string> args) {
    args.push_back("--json");
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out, nullptr, false);
}

// Writes a simulated link; `extra` adds simulate options.
inline std::filesystem::path simulate(const std::filesystem::path& directory, const std::string& name,
                                      std::vector<std::string> extra = {}) {
    const auto path = directory / (name + ".sor");
    std::vector<std::string> args{"simulate", "-o", path.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return path;
}

inline std::size_t lineCount(const std::string& text) {
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

}  // namespace otdrmeastest
