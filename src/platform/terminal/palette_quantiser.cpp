// SPDX-License-Identifier: MIT
#include "platform/terminal/palette_quantiser.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

// The levels of the colour cube.
constexpr std::array<int, 6> CubeLevels = {0, 95, 135, 175, 215, 255};
constexpr uint32_t FirstGrey = 232;
constexpr int GreySteps = 24;
constexpr int TableBits = 5;

// The bounds are the midpoints between cube levels: 47.5 between 0 and 95, 115 between 95 and 135.
// From there the levels lie 40 apart, so the division finds the step: 154 gives 2 (135), 155 gives
// 3 (175), 255 gives 5.
int NearestCubeStep(int level) {
  if (level < 48) {
    return 0;
  }
  if (level < 115) {
    return 1;
  }
  return (level - 35) / 40;
}

int SquaredDistance(int r, int g, int b, int to_r, int to_g, int to_b) {
  return (r - to_r) * (r - to_r) + (g - to_g) * (g - to_g) + (b - to_b) * (b - to_b);
}

// The nearest of the cube's colours and the grey ramp's.
uint32_t NearestPaletteIndex(int r, int g, int b) {
  const int cube_r = NearestCubeStep(r);
  const int cube_g = NearestCubeStep(g);
  const int cube_b = NearestCubeStep(b);
  const int cube_distance =
      SquaredDistance(r, g, b, CubeLevels[cube_r], CubeLevels[cube_g], CubeLevels[cube_b]);
  // Greys run from 8 to 238 in tens. Taking 3 rather than 8 off the mean rounds to the nearer one:
  // 12 stays at 8, 13 goes to 18. White would give step 25 and is held at 23.
  const int grey_step = std::clamp(((r + g + b) / 3 - 3) / 10, 0, GreySteps - 1);
  const int grey = 8 + 10 * grey_step;
  const int grey_distance = SquaredDistance(r, g, b, grey, grey, grey);
  // A tie goes to the cube. The darkest grid colour (4, 4, 4) is as far from 0 as from grey 8, so
  // it becomes Black.
  if (grey_distance < cube_distance) {
    return FirstGrey + static_cast<uint32_t>(grey_step);
  }
  return PaletteQuantiser::Black + static_cast<uint32_t>(36 * cube_r + 6 * cube_g + cube_b);
}

}  // namespace

PaletteQuantiser::PaletteQuantiser() {
  constexpr int Steps = 1 << TableBits;
  // Half a grid cell, so that each entry is searched for the middle of the 8 levels it stands for.
  constexpr int Half = 1 << (7 - TableBits);
  nearest_index_.resize(Steps * Steps * Steps);
  for (int r = 0; r < Steps; ++r) {
    for (int g = 0; g < Steps; ++g) {
      for (int b = 0; b < Steps; ++b) {
        const auto level = [](int step) { return (step << (8 - TableBits)) + Half; };
        nearest_index_[static_cast<size_t>((r * Steps + g) * Steps + b)] =
            static_cast<uint8_t>(NearestPaletteIndex(level(r), level(g), level(b)));
      }
    }
  }
}

// Each channel must be within 0..255, as nothing is clamped here. The shifts build the same index
// as the constructor's sum: (255, 0, 0) reads entry 31 * 32 * 32 = 31744.
uint8_t PaletteQuantiser::Nearest(int32_t red, int32_t green, int32_t blue) const {
  constexpr int Drop = 8 - TableBits;
  return nearest_index_[static_cast<size_t>(
      (((red >> Drop) << TableBits | (green >> Drop)) << TableBits) | (blue >> Drop))];
}

}  // namespace platform
