// SPDX-License-Identifier: MIT
#include "platform/terminal/palette_quantiser.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace platform {
namespace {

using Rgb = std::array<int, 3>;

// The colours of the xterm palette's entries 16..255, as terminals show them.
Rgb EntryColour(int index) {
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  constexpr std::array<int, 6> Levels = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return {Levels[cube / 36], Levels[cube / 6 % 6], Levels[cube % 6]};
}

// The table is built for a grid of colours eight levels apart, so an entry's
// own colour may give a neighbour within that step (grey 88 gives the cube's
// 95), never one further off.
constexpr int TableStepLevels = 8;

TEST(PaletteQuantiser, EveryEntryOfTheCubeAndTheGreyRampGivesItselfOrANeighbour) {
  const PaletteQuantiser quantiser;
  int exact = 0;
  for (int index = 16; index < 256; ++index) {
    const Rgb colour = EntryColour(index);
    const int given = quantiser.Nearest(colour[0], colour[1], colour[2]);
    exact += given == index;
    const Rgb shown = EntryColour(given);
    for (size_t channel = 0; channel < 3; ++channel) {
      EXPECT_LE(std::abs(shown[channel] - colour[channel]), TableStepLevels)
          << "entry " << index << " gave " << given;
    }
  }
  EXPECT_GE(exact, 230) << "most entries must give themselves";
}

TEST(PaletteQuantiser, AnyColourGivesAnEntryCloseToIt) {
  const PaletteQuantiser quantiser;
  // Half the widest gap between neighbouring cube levels, plus the table's step.
  constexpr int MostOffLevels = 48 + TableStepLevels;
  for (int red = 0; red < 256; red += 5) {
    for (int green = 0; green < 256; green += 7) {
      for (int blue = 0; blue < 256; blue += 11) {
        const int index = quantiser.Nearest(red, green, blue);
        ASSERT_GE(index, 16);
        const Rgb shown = EntryColour(index);
        ASSERT_LE(std::abs(shown[0] - red), MostOffLevels) << red << "," << green << "," << blue;
        ASSERT_LE(std::abs(shown[1] - green), MostOffLevels) << red << "," << green << "," << blue;
        ASSERT_LE(std::abs(shown[2] - blue), MostOffLevels) << red << "," << green << "," << blue;
      }
    }
  }
}

}  // namespace
}  // namespace platform
