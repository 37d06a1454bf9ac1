// SPDX-License-Identifier: MIT
#include "platform/machine/tick_schedule.h"

namespace platform {

namespace {

// Converts between ticks and nanoseconds in 128 bits; at the default rate, 64-bit products would
// overflow after about 20 hours.
constexpr __int128 NsPerSecond = 1'000'000'000;

}  // namespace

int64_t TickSchedule::OffsetNs(int64_t tick) const {
  return static_cast<int64_t>(__int128{tick} * rate_.denominator * NsPerSecond / rate_.numerator);
}

int64_t TickSchedule::NextTickAfter(int64_t elapsed_ns) const {
  if (elapsed_ns < 0) {
    return 0;
  }
  int64_t tick = static_cast<int64_t>(__int128{elapsed_ns} * rate_.numerator /
                                      (NsPerSecond * rate_.denominator));
  // OffsetNs rounds down, so at tick 1's 14268123 ns the division gives 0; the loop steps on to 2.
  while (OffsetNs(tick) <= elapsed_ns) {
    ++tick;
  }
  return tick;
}

}  // namespace platform
