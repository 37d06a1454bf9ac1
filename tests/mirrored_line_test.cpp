// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "screen/mirrored_line.h"
#include "screen/plot.h"
#include "screen/services.h"
#include "support/core_globals.h"

namespace {

using Point = std::pair<int16_t, int16_t>;
using Pixels = std::set<std::pair<int, int>>;  // column, row

// These tests draw lines with DrawMirroredLine into the global FrameBuffer and compare the set of
// pixels lit with what PlotMirrored lights for a list of expected points. Both sides go through
// the same steps of clearing, drawing and reading back, so a case lists only the points of the
// line and not their mirror images. The mirroring itself is checked on the extreme lines at the
// end.
Pixels SetPixels() {
  Pixels pixels;
  for (int p = 0; p < FrameBufferBytes; ++p) {
    if (FrameBuffer[static_cast<size_t>(p)] != 0) {
      // The buffer is row by row: on a screen 320 wide, byte 321 is column 1 of row 1.
      pixels.insert({p % ScreenWidth, p / ScreenWidth});
    }
  }
  return pixels;
}

Pixels Plotted(const std::vector<Point>& points) {
  const CoreGlobals saved;
  // Any byte left from an earlier drawing would be counted as a pixel of this one.
  FrameBuffer.fill(0);
  for (const auto& [x, y] : points) {
    PlotMirrored(x, y, 1);
  }
  return SetPixels();
}

Pixels Drawn(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const CoreGlobals saved;
  FrameBuffer.fill(0);
  DrawMirroredLine(x1, y1, x2, y2, 1);
  return SetPixels();
}

// Builds a flat line that changes row only at its last point: Run({0, 0}, {10, 1}, 0) gives (0, 0)
// to (9, 0), then (10, 1).
std::vector<Point> Run(Point from, Point to, int16_t y) {
  std::vector<Point> points;
  for (int16_t x = from.first; x < to.first; ++x) {
    points.push_back({x, y});
  }
  points.push_back(to);
  return points;
}

struct LineCase {
  std::string name;
  int16_t x1, y1, x2, y2;
  std::vector<Point> points;
};

void PrintTo(const LineCase& c, std::ostream* out) {
  *out << c.name;
}

class MirroredLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(MirroredLineTest, PlotsExactlyTheExpectedPoints) {
  const LineCase& c = GetParam();
  EXPECT_EQ(Drawn(c.x1, c.y1, c.x2, c.y2), Plotted(c.points));
}

// The line runs from the smallest x and y to the largest, whichever corners are given: (5, -2) to
// (2, 4) plots (2, -2) to (5, 4).
TEST_P(MirroredLineTest, DependsOnlyOnTheBoxOfTheTwoPoints) {
  const LineCase& c = GetParam();
  const auto drawn = Drawn(c.x1, c.y1, c.x2, c.y2);
  EXPECT_EQ(Drawn(c.x2, c.y2, c.x1, c.y1), drawn) << "points exchanged";
  EXPECT_EQ(Drawn(c.x1, c.y2, c.x2, c.y1), drawn) << "only the y values exchanged";
}

// Integer division drops the fraction toward zero, so negative coordinates round up: -13 / 5 is
// -2, not -3. This is why the line from x = -3 starts at -2.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, MirroredLineTest,
    testing::Values(
        LineCase{"Flat", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
        LineCase{"FlatReversed", 3, 1, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
        LineCase{"DiagonalIsFlatOneRowBelow", 0, 0, 4, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
        LineCase{"Steep", 0, 0, 1, 3, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
        LineCase{"LongFlat", 0, 0, 10, 1, Run({0, 0}, {10, 1}, 0)},
        LineCase{"SteepOtherDiagonal",
                 5,
                 -2,
                 2,
                 4,
                 {{2, -2}, {3, -1}, {3, 0}, {4, 1}, {4, 2}, {5, 3}, {5, 4}}},
        LineCase{"SteepTruncatesTowardZero",
                 -3,
                 0,
                 -1,
                 5,
                 {{-2, 0}, {-2, 1}, {-1, 2}, {-1, 3}, {-1, 4}, {0, 5}}},
        LineCase{"FlatNegativeAccumulatorStaysOnZero", 0, -1, 10, 0, Run({0, 0}, {10, 0}, 0)},
        LineCase{"Horizontal", -2, 7, 2, 7, {{-2, 7}, {-1, 7}, {0, 7}, {1, 7}, {2, 7}}},
        LineCase{"Vertical", 4, -3, 4, 2, {{4, -3}, {4, -2}, {4, -1}, {4, 0}, {4, 1}, {4, 2}}},
        LineCase{"SinglePoint", 7, 7, 7, 7, {{7, 7}}}, LineCase{"OffScreen", 170, 0, 200, 10, {}}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// Only the points from 160 on are lost; the line is neither rejected whole nor wrapped to the next
// row.
TEST(MirroredLine, ClipsPointByPointAtTheEdge) {
  std::vector<Point> on_screen;
  for (int16_t x = 150; x <= 159; ++x) {
    on_screen.push_back({x, 0});
  }
  EXPECT_EQ(Drawn(150, 0, 170, 0), Plotted(on_screen));
}

// The span from Low to High is 65535, too wide for int16_t, and a 16-bit counter could never pass
// High to end its loop.
TEST(MirroredLine, ExtremeEndPointsNeitherOverflowNorLoopForever) {
  constexpr int16_t Low = -32768;
  constexpr int16_t High = 32767;
  struct Extreme {
    int16_t x1, y1, x2, y2;
    bool crosses_screen;
  };
  const Extreme cases[] = {
      {Low, Low, High, High, true}, {Low, 0, High, 1, true},        {0, Low, 1, High, true},
      {High, 0, High, High, false}, {Low, High, High, High, false},
  };
  for (const auto& c : cases) {
    const Pixels drawn = Drawn(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(!drawn.empty(), c.crosses_screen)
        << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    // No points are listed for these lines, so symmetry is checked instead: a pixel at column 10,
    // row 5 needs others at column 309 and at row 194.
    for (const auto& [column, row] : drawn) {
      ASSERT_TRUE(drawn.contains({319 - column, row}));
      ASSERT_TRUE(drawn.contains({column, 199 - row}));
    }
  }
}

}  // namespace
