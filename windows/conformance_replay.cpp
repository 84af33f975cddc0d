// Replays the conformance vectors on MEASQELM.dll and FILEQELM.dll: every
// result must be the native build's, bit for bit.
//
//   conformance_replay <corpus>     (written by the native conformance_vectors)
#include "corpus_replay.h"
#include "measqelm_exports.h"

int main(int argc, char** argv) {
    measqelm_windows::Exports exports;
    if (!measqelm_windows::loadExports(exports)) return 1;
    return conformance::replayMain(argc, argv, exports);
}
