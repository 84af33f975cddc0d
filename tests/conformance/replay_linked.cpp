// Replays the conformance vectors on the library linked into this program:
// built for WebAssembly and run under node it checks that build bit for bit;
// built natively it checks the corpus reader against the writer.
//
//   conformance_replay_linked <corpus>
#include "corpus_replay.h"

int main(int argc, char** argv) {
    conformance::Exports exports;
    exports.lossLsa2pa = MeasLossLsa2pa;
    exports.totalReturnLoss = MeasTotalReturnLoss;
    exports.spliceReturn = MeasSpliceReturn;
    exports.lossTORL = MeasLossTORL;
    exports.saturation = MeasSaturation;
    exports.eLog = e_log;
    exports.eCnvlin = e_cnvlin;
    return conformance::replayMain(argc, argv, exports);
}
