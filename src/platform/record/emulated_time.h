// SPDX-License-Identifier: MIT
// Emulated time in the whole units that animation formats count in.
#pragma once

#include <cstdint>

#include "platform/machine/refresh_rate.h"

namespace platform {

// The time that ticks take at rate, in units of 1 / per_second s, rounded to
// the nearest, so that a frame's length taken as the difference of its
// rounded start and end keeps the running total within half a unit.
constexpr int64_t RoundedTime(int64_t ticks, const RefreshRate& rate, int64_t per_second) {
  const __int128 scaled = __int128{ticks} * per_second * rate.denominator;
  return static_cast<int64_t>((2 * scaled + rate.numerator) / (2 * rate.numerator));
}

}  // namespace platform
