// SPDX-License-Identifier: MIT
#include "platform/machine/frame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform {
namespace {

// Checks that EightBitLevel gives the whole number nearest to v * 255 / 63 for each six-bit level,
// with 63 giving exactly 255.
TEST(EightBitLevel, MatchesTheRoundedScaleOverAllSixBitLevels) {
  for (int v = 0; v < 64; ++v) {
    const double exact = v * 255.0 / 63.0;
    EXPECT_LE(std::abs(EightBitLevel(static_cast<uint8_t>(v)) - exact), 0.5) << v;
  }
  EXPECT_EQ(EightBitLevel(63), 255);
}

}  // namespace
}  // namespace platform
