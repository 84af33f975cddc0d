// Replaying the conformance vectors on a build of the library reached through function pointers.
#pragma once

#include <string>

#include "fileqelm.h"
#include "measqelm.h"

namespace conformance {

// The seven exported functions of the build under test, however it was
// reached: a DLL's exports resolved by name, or the functions linked in.
struct Exports {
    int32_t(MEASQELM_CALL* lossLsa2pa)(uint32_t, const int32_t*, const TraceRecord*) = nullptr;
    uint16_t(MEASQELM_CALL* totalReturnLoss)(const int32_t*, const TraceRecord*, int32_t*) = nullptr;
    int32_t(MEASQELM_CALL* spliceReturn)(uint32_t, const int32_t*, const TraceRecord*, SpliceResult*) = nullptr;
    int32_t(MEASQELM_CALL* lossTORL)(uint32_t, const int32_t*, const TraceRecord*, LossResult*) = nullptr;
    int32_t(MEASQELM_CALL* saturation)(uint32_t, const TraceRecord*) = nullptr;
    uint32_t(FILEQELM_CALL* eLog)(uint32_t) = nullptr;
    uint32_t(FILEQELM_CALL* eCnvlin)(uint32_t) = nullptr;
};

// replayCorpus: reads the corpus text (see corpus_format.h) and makes each
// of its calls through `exports`, comparing every result with the one the
// native build wrote. Prints "conformance replay: N calls, M differences"
// and the first differences on stdout, a malformed corpus on stderr. True
// when the corpus was complete, held calls and every call matched.
bool replayCorpus(std::string text, const Exports& exports);

// readCorpusFile: the whole file at `path` into `text`; false when it
// cannot be read.
bool readCorpusFile(const char* path, std::string& text);

// replayMain: the body of a replay program's main: `program <corpus>`.
// Returns the process exit status: 0 when replayCorpus holds, 1 when it
// does not or the file cannot be read, 2 for a usage mistake.
int replayMain(int argc, char** argv, const Exports& exports);

}  // namespace conformance
