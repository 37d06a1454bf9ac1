// SPDX-License-Identifier: MIT
// The desktop icon the build made from a frame of the program: one per theme
// size, that size, and still the figure, lit and mirrored across both axes as
// the frame is, so that the cut was square and in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/screen_image.h"

namespace {

class IconTest : public testing::TestWithParam<int> {};

// How far two colours differ in their most different channel.
int Distance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                   static_cast<int>((b >> shift) & 0xFF)));
  }
  return most;
}

TEST_P(IconTest, IsTheMirroredFigureAtItsSize) {
  const int size = GetParam();
  const std::string name = std::to_string(size) + "x" + std::to_string(size);
  const ScreenImage icon =
      ReadPng(std::string(VGAFLOW_ICON_DIR) + "/" + name + "/apps/vgaflow.png");
  ASSERT_EQ(icon.width, size) << name;
  ASSERT_EQ(icon.height, size) << name;
  int lit = 0;
  int unmirrored = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const uint32_t colour = icon.At(x, y);
      lit += colour != 0;
      // Sums over the same pixels in another order may round one step apart.
      unmirrored += Distance(colour, icon.At(size - 1 - x, y)) > 1 ||
                    Distance(colour, icon.At(x, size - 1 - y)) > 1;
    }
  }
  EXPECT_GT(lit, size * size / 3) << name << ": too little of the figure";
  EXPECT_EQ(unmirrored, 0) << name << ": not cut from the middle of the frame";
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconTest, testing::Values(16, 22, 24, 32, 48, 64, 128, 256),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Size" + std::to_string(info.param);
                         });

}  // namespace
