// Traces that look like acquired ones, for the benchmarks.
#pragma once

#include <cstddef>

#include "trace_fixture.h"

namespace measbench {

// Spacing 50 positions (0.5 m), distStart 0, gain mode 0 and one row with
// counts 1 (scale 2^24) and baseline 1000. The backscatter falls by three
// decades over 60000 samples with noise on top, a splice every 20000 samples
// and a reflection every 7000; levels hold it on the level scale, linear as
// raw words above the baseline (the far end's noise partly below it).
meastest::Trace rawTrace(std::size_t count);

// The same trace with every linear word level-coded: 0xFF000000 plus the
// level.
meastest::Trace levelCodedTrace(std::size_t count);

// The same trace over three rows (countC 1, 4 and 16, baseline 1000 each),
// level-coded where the near end saturates raw words (its first 5000
// samples) and at each reflection.
meastest::Trace mixedTrace(std::size_t count);

}  // namespace measbench
