// SPDX-License-Identifier: MIT
#include "platform/machine/clock.h"

#include <algorithm>

namespace platform {

// Jumps virtual time straight to the deadline; a past deadline changes nothing.
void VirtualClock::SleepUntilNs(int64_t deadline_ns) {
  now_ns_ = std::max(now_ns_, deadline_ns);
}

}  // namespace platform
