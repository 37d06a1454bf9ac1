// SPDX-License-Identifier: MIT
// The area of a frame that looks different from the frame before, against
// every pixel compared one by one.
#include "platform/picture/colour_change.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>

namespace platform {
namespace {

// A black background (index 0) with a figure of indices 1 to 40 across it.
struct Pictures {
  std::array<uint8_t, FrameBufferBytes> pixels{};
  std::array<uint8_t, ColourTableBytes> colours{};

  Pictures() {
    for (int32_t x = 40; x < 280; ++x) {
      pixels[static_cast<size_t>((x / 3 + 30) * FrameWidth + x)] = static_cast<uint8_t>(1 + x % 40);
    }
    for (size_t index = 1; index < FrameColours; ++index) {
      colours[index * 3] = static_cast<uint8_t>(index % 64);
      colours[index * 3 + 1] = static_cast<uint8_t>(63 - index % 64);
    }
  }
  Frame View() const { return {1, pixels, colours}; }
  uint8_t& At(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y * FrameWidth + x)]; }
};

// The smallest rectangle of the pixels whose colours differ.
Rect EveryPixelCompared(const Frame& before, const Frame& after) {
  const ColourChange change(before, after);
  Rect area;
  int32_t right = 0;
  int32_t bottom = 0;
  bool any = false;
  for (int32_t y = 0; y < FrameHeight; ++y) {
    for (int32_t x = 0; x < FrameWidth; ++x) {
      if (change.Changed(static_cast<size_t>(y * FrameWidth + x))) {
        area.left = any ? std::min(area.left, x) : x;
        area.top = any ? area.top : y;
        right = std::max(right, x + 1);
        bottom = y + 1;
        any = true;
      }
    }
  }
  if (any) {
    area.width = right - area.left;
    area.height = bottom - area.top;
  }
  return area;
}

struct ChangeCase {
  std::string name;
  std::function<void(Pictures&)> change;
  Rect area;
};

void PrintTo(const ChangeCase& test, std::ostream* out) {
  *out << test.name;
}

class ChangedArea : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedArea, HoldsEveryPixelThatLooksDifferentAndNoMore) {
  const Pictures before;
  Pictures after;
  GetParam().change(after);
  const Rect area = ColourChange(before.View(), after.View()).ChangedArea();
  const Rect wanted = GetParam().area;
  EXPECT_EQ(area.left, wanted.left);
  EXPECT_EQ(area.top, wanted.top);
  EXPECT_EQ(area.width, wanted.width);
  EXPECT_EQ(area.height, wanted.height);
  const Rect compared = EveryPixelCompared(before.View(), after.View());
  EXPECT_EQ(area.left, compared.left);
  EXPECT_EQ(area.top, compared.top);
  EXPECT_EQ(area.width, compared.width);
  EXPECT_EQ(area.height, compared.height);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedArea,
    testing::Values(
        ChangeCase{"Nothing", [](Pictures&) {}, {}},
        ChangeCase{"TheFirstPixel", [](Pictures& p) { p.At(0, 0) = 2; }, {0, 0, 1, 1}},
        ChangeCase{"TheLastPixel", [](Pictures& p) { p.At(319, 199) = 2; }, {319, 199, 1, 1}},
        // Pixels just inside and outside a run of eight of the background.
        ChangeCase{"BesideARunOfBackground",
                   [](Pictures& p) {
                     p.At(7, 5) = 3;
                     p.At(8, 6) = 3;
                   },
                   {7, 5, 2, 2}},
        ChangeCase{"AtTheEndsOfRuns",
                   [](Pictures& p) {
                     p.At(311, 5) = 3;
                     p.At(312, 5) = 3;
                     p.At(15, 9) = 3;
                   },
                   {15, 5, 298, 5}},
        // Another index of the very same colour looks the same.
        ChangeCase{"AnIndexOfTheSameColour",
                   [](Pictures& p) {
                     p.colours[200 * 3] = p.colours[1 * 3];
                     p.colours[200 * 3 + 1] = p.colours[1 * 3 + 1];
                     p.colours[200 * 3 + 2] = p.colours[1 * 3 + 2];
                     p.At(80, 56) = 200;  // was index 1
                   },
                   {}},
        // A recoloured index changes every pixel that holds it.
        ChangeCase{
            "ARecolouredIndex", [](Pictures& p) { p.colours[2 * 3 + 2] ^= 1; }, {41, 43, 201, 68}},
        // The background recoloured changes all of it, and only it.
        ChangeCase{"TheBackgroundRecoloured",
                   [](Pictures& p) { p.colours[2] = 5; },
                   {0, 0, FrameWidth, FrameHeight}},
        ChangeCase{"AnUnusedIndexRecoloured", [](Pictures& p) { p.colours[250 * 3] ^= 1; }, {}}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace platform
