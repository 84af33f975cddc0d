// Which map entries name a block this library reads field by field.
#pragma once

#include <vector>

#include "sorfile/model.h"

namespace sor::detail {

enum class KnownBlock { GenParams, SupParams, FxdParams, KeyEvents, LnkParams, DataPts, Cksum, Opaque };

// The kind of each map entry, in map order: the first entry of each known
// name is that block; later entries of the same name, and every other
// name, are opaque.
std::vector<KnownBlock> classifyMap(const std::vector<MapEntry>& map);

// The kind of each entry of file.map as the file holds it: classifyMap,
// except that a known block whose member is empty (kept as it stood by the
// reader) is opaque.
std::vector<KnownBlock> classifyHeld(const SorFile& file);

}  // namespace sor::detail
