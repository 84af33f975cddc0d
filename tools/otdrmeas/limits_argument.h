// The --limits argument: a preset's name or a limits file.
#pragma once

#include <string>

#include "otdr/acceptance/limits.h"

namespace otdrmeas {

// limitsFor: the limits `presetOrFile` names (otdr::resolveLimits), the
// default preset where it is empty; throws UsageError, with the file's
// line and field, for limits that cannot be used.
otdr::Limits limitsFor(const std::string& presetOrFile);

}  // namespace otdrmeas
