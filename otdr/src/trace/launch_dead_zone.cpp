// Whether a sample lies in the front panel's dead zone.
#include "otdr/trace/launch_dead_zone.h"

namespace otdr {

bool inLaunchDeadZone(std::int64_t index, const LaunchStretch& launchStretch) {
    return index < (launchStretch ? (*launchStretch)[0] : 1);
}

}  // namespace otdr
