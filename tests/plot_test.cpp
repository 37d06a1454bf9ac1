// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "screen/plot.h"
#include "screen/services.h"
#include "support/core_globals.h"

namespace {

using Pixel = std::pair<int, int>;  // column, row

std::set<Pixel> SetPixels() {
  std::set<Pixel> pixels;
  for (int row = 0; row < ScreenHeight; ++row) {
    for (int column = 0; column < ScreenWidth; ++column) {
      if (FrameBuffer[static_cast<size_t>(row) * ScreenWidth + static_cast<size_t>(column)] != 0) {
        pixels.insert({column, row});
      }
    }
  }
  return pixels;
}

// Clears the buffer first so that the result holds the pixels of this one plot; colour 9 serves
// because any non-zero value counts as set. The set is built before saved goes out of scope.
std::set<Pixel> AfterPlot(int16_t x, int16_t y) {
  const CoreGlobals saved;
  FrameBuffer.fill(0);
  PlotMirrored(x, y, 9);
  return SetPixels();
}

TEST(PlotMirrored, CentreAndCornerImages) {
  EXPECT_EQ(AfterPlot(0, 0), (std::set<Pixel>{{160, 100}, {160, 99}, {159, 100}, {159, 99}}));
  const std::set<Pixel> corners = {{0, 0}, {0, 199}, {319, 0}, {319, 199}};
  // A point lands in columns 160 + x and 159 - x and in rows 100 + y and 99 - y, so x = -160 and x
  // = 159 both give columns 0 and 319.
  EXPECT_EQ(AfterPlot(-160, -100), corners);
  EXPECT_EQ(AfterPlot(159, 99), corners);
}

TEST(PlotMirrored, PointsOffTheScreenDrawNothing) {
  const std::pair<int16_t, int16_t> off[] = {{160, 0},   {-161, 0},        {0, 100},  {0, -101},
                                             {32767, 0}, {-32768, -32768}, {0, 32767}};
  for (const auto& [x, y] : off) {
    EXPECT_TRUE(AfterPlot(x, y).empty()) << "(" << x << ", " << y << ")";
  }
}

TEST(PlotMirrored, AMirrorImageGivesTheSameFourPixels) {
  for (int16_t x = -160; x < 160; x += 7) {
    for (int16_t y = -100; y < 100; y += 9) {
      const auto pixels = AfterPlot(x, y);
      ASSERT_EQ(pixels.size(), 4u);
      // Replacing x by -1 - x swaps the two columns. They never coincide, since 160 + x = 159 - x
      // has no whole solution, hence four pixels every time.
      ASSERT_EQ(AfterPlot(static_cast<int16_t>(-1 - x), static_cast<int16_t>(-1 - y)), pixels);
    }
  }
}

TEST(ClearScreen, LeavesEveryPixelAtZero) {
  const CoreGlobals saved;
  FrameBuffer.fill(0xAB);
  ClearScreen();
  EXPECT_TRUE(SetPixels().empty());
}

}  // namespace
