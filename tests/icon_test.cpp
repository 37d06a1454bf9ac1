// SPDX-License-Identifier: MIT
// The desktop icon the build made from a frame of the program: one per theme
// size, that size, and still the figure, lit and mirrored across both axes as
// the frame is, so that the cut was square and in the middle, each pixel the
// frame's average over its area.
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
  const Picture icon = ReadPng(std::string(VGAFLOW_ICON_DIR) + "/" + name + "/apps/vgaflow.png");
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

// The frame's average over an icon pixel's area, worked out exactly: the
// middle of the frame, as many columns as six fifths of its rows (its pixels
// are 5:6), cut into size x size squares. In units of 1 / size of a frame
// pixel every edge falls on a whole number.
struct ExactAverage {
  int64_t sum;   // of the channel over the area, weighted by the overlap
  int64_t area;  // the weights' total
};

ExactAverage AverageOver(const Picture& frame, int size, int x, int y, int channel) {
  const int64_t side_y = frame.height;
  const int64_t side_x = std::min<int64_t>(frame.width, side_y * 6 / 5);
  const int64_t left = (frame.width - side_x) * size / 2;
  const int64_t top = (frame.height - side_y) * size / 2;
  const int64_t from_x = left + x * side_x;
  const int64_t from_y = top + y * side_y;
  ExactAverage average{0, 0};
  for (int64_t sy = from_y / size; sy * size < from_y + side_y; ++sy) {
    const int64_t wy = std::min(from_y + side_y, (sy + 1) * size) - std::max(from_y, sy * size);
    for (int64_t sx = from_x / size; sx * size < from_x + side_x; ++sx) {
      const int64_t wx = std::min(from_x + side_x, (sx + 1) * size) - std::max(from_x, sx * size);
      const uint32_t colour = frame.At(static_cast<int>(sx), static_cast<int>(sy));
      average.sum += wx * wy * static_cast<int64_t>((colour >> (16 - 8 * channel)) & 0xFF);
      average.area += wx * wy;
    }
  }
  return average;
}

// Each channel of each icon pixel is the frame's average over its area,
// rounded to the nearest level.
TEST_P(IconTest, AveragesTheFrameOverEachPixel) {
  const int size = GetParam();
  const std::string name = std::to_string(size) + "x" + std::to_string(size);
  const Picture frame = ReadPng(VGAFLOW_ICON_FRAME);
  ASSERT_GT(frame.width, 0) << "no frame at " << VGAFLOW_ICON_FRAME;
  const Picture icon = ReadPng(std::string(VGAFLOW_ICON_DIR) + "/" + name + "/apps/vgaflow.png");
  ASSERT_EQ(icon.width, size) << name;
  int off = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      for (int channel = 0; channel < 3; ++channel) {
        const ExactAverage average = AverageOver(frame, size, x, y, channel);
        const auto level = static_cast<int64_t>((icon.At(x, y) >> (16 - 8 * channel)) & 0xFF);
        // Within half a level; the slack is for the sums of fractions the
        // build makes in floating point, far below what truncating costs.
        const int64_t twice_off = std::abs(2 * level * average.area - 2 * average.sum);
        if (twice_off > average.area + average.area / 1000) {
          ADD_FAILURE() << name << " (" << x << ", " << y << ") channel " << channel << ": "
                        << level << " for an average of "
                        << static_cast<double>(average.sum) / average.area;
          if (++off == 5) {
            return;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconTest, testing::Values(16, 22, 24, 32, 48, 64, 128, 256),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Size" + std::to_string(info.param);
                         });

}  // namespace
