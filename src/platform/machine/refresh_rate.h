// SPDX-License-Identifier: MIT
// How often the emulated display's ticks fall.
#pragma once

#include <cstdint>

namespace platform {

// Ticks per second as a fraction, so that the default VGA rate stays exact:
// a 25.175 MHz dot clock over 800 x 449 dots is 125875/1796 Hz.
struct RefreshRate {
  int64_t numerator = 125875;
  int64_t denominator = 1796;
};

// The VGA rate, the default.
constexpr RefreshRate VgaRefreshRate{};

}  // namespace platform
