// SPDX-License-Identifier: MIT
// When the emulated display's ticks fall, counted from the mode set.
#pragma once

#include <cstdint>

#include "platform/machine/refresh_rate.h"

namespace platform {

class TickSchedule {
 public:
  explicit TickSchedule(RefreshRate rate) : rate_(rate) {}

  // Nanoseconds from the mode set to tick n, exact to the nanosecond.
  int64_t OffsetNs(int64_t tick) const;
  // The first tick strictly after elapsed_ns.
  int64_t NextTickAfter(int64_t elapsed_ns) const;
  RefreshRate Rate() const { return rate_; }

 private:
  RefreshRate rate_;
};

}  // namespace platform
