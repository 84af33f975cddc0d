// The file layer: SR-4731 trace files read, written and mapped onto the measurement library's record.
//
// model.h    the file's blocks and fields, as the file stores them
// io.h       readSor / readSorFile / writeSor, errors, the checksum
// quirks.h   makers' departures from the format, and what the fields mean
// mapping.h  mapTrace / takeTrace: a file's trace as a TraceRecord that owns its arrays
#pragma once

#include "sorfile/io.h"
#include "sorfile/mapping.h"
#include "sorfile/model.h"
#include "sorfile/quirks.h"
