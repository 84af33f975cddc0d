// A cross build's tool beside the native build's on the same commit: on
// every sample file, info, events and analyse print the same JSON, field
// for field and then byte for byte. Built only where the build crosses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_tool.h"
#include "sample_folder.h"

namespace otdrmeastest {
namespace {

ToolRun runNativeTool(const std::vector<std::string>& args) {
    return runProgram(shellQuoted(OTDRMEAS_NATIVE_BINARY), args);
}

// Each field where the two documents differ, by its JSON pointer, with
// the native value and this target's.
std::string fieldDifferences(const nlohmann::json& native, const nlohmann::json& target) {
    std::ostringstream text;
    for (const auto& change : nlohmann::json::diff(native, target)) {
        const std::string path = change["path"];
        const nlohmann::json::json_pointer pointer(path);
        text << "  " << path << ": native " << (native.contains(pointer) ? native[pointer].dump() : "absent")
             << ", here " << (target.contains(pointer) ? target[pointer].dump() : "absent") << '\n';
    }
    return text.str();
}

// The same command on both builds: the same status, the same message and
// the same document.
void expectSameOutput(const std::vector<std::string>& args) {
    const ToolRun native = runNativeTool(args);
    const ToolRun target = runTool(args);
    ASSERT_EQ(target.status, native.status) << target.err;
    EXPECT_EQ(target.err, native.err);
    const auto nativeJson = nlohmann::json::parse(native.out, nullptr, false);
    const auto targetJson = nlohmann::json::parse(target.out, nullptr, false);
    ASSERT_FALSE(nativeJson.is_discarded()) << "the native build printed no JSON: " << native.err;
    ASSERT_TRUE(targetJson == nativeJson) << "fields that differ:\n" << fieldDifferences(nativeJson, targetJson);
    EXPECT_EQ(target.out, native.out) << "the same fields, written differently";
}

class NativeOutputs : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(samplesFolder()))
            GTEST_SKIP() << "no sample trace files in " << samplesFolder();
    }
};

TEST_F(NativeOutputs, InfoOfEverySampleFile) {
    for (const auto& path : sampleFiles()) {
        SCOPED_TRACE(path.filename().string());
        expectSameOutput({"info", path.string(), "--json"});
    }
}

// The folder in one run: the files' reports come in the order of their
// names whatever the threads, so the documents compare whole.
TEST_F(NativeOutputs, EventsOfTheSampleFolder) { expectSameOutput({"events", samplesFolder().string(), "--json"}); }

TEST_F(NativeOutputs, AnalysisOfTheSampleFolder) { expectSameOutput({"analyse", samplesFolder().string(), "--json"}); }

}  // namespace
}  // namespace otdrmeastest
