// The --limits argument: a preset's name or a limits file.
#include "limits_argument.h"

#include "marker_arguments.h"

namespace otdrmeas {

otdr::Limits limitsFor(const std::string& presetOrFile) {
    try {
        return otdr::resolveLimits(presetOrFile.empty() ? std::string(otdr::kDefaultPreset) : presetOrFile);
    } catch (const otdr::LimitsError& error) {
        throw UsageError(std::string("--limits: ") + error.what());
    }
}

}  // namespace otdrmeas
