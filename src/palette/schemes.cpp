// SPDX-License-Identifier: MIT
#include <cstddef>

#include "palette/palette.h"

namespace {

// Computes the colours of the twelve palette schemes and uploads a finished table.
// FillPaletteScheme picks one builder, and the builders fall into grids, a hue wheel, banded
// loops, random colours and ramps from black. They all write through SetEntry, which does no range
// check, so the formulas themselves must keep entries in 0..255 and components in 0..63.
constexpr int16_t GridSize = 16;
constexpr int16_t LoopBands = 9;
constexpr int16_t LoopSteps = 29;

void SetEntry(PaletteBlock& palette, int32_t entry, int32_t red, int32_t green, int32_t blue) {
  const auto at = static_cast<size_t>(entry) * 3;
  palette[at] = static_cast<uint8_t>(red);
  palette[at + 1] = static_cast<uint8_t>(green);
  palette[at + 2] = static_cast<uint8_t>(blue);
}

// Integer division makes a and j / 10 act as switches. Rows 0..5 rise by 12 to 60, rows 6..9 fall
// from 48 to 12, and rows 10..15 are 0; j = 7 gives a = 1 and 12 * 3 = 36.
int32_t EarlyPeak(int32_t j) {
  const int32_t a = (j + 15) / 21;
  return (1 - j / 10) * a * 12 * (10 - j) + (1 - a) * 12 * j;
}

// The same switching with a later peak: 0 up to row 5, then 12 to 60 over rows 6..10, then 50 down
// to 10 over rows 11..15.
int32_t LatePeak(int32_t j) {
  const int32_t b = (j + 10) / 21;
  return b * 10 * (16 - j) + (1 - b) * (j / 6) * 12 * (j - 5);
}

void SplitGrid(PaletteBlock& palette) {
  for (int32_t j = 0; j < GridSize; ++j) {
    for (int32_t i = 0; i < GridSize; ++i) {
      const int32_t entry = GridSize * j + i;
      if (i < 8) {
        SetEntry(palette, entry, EarlyPeak(j), LatePeak(j), 8 * i);
      } else {
        SetEntry(palette, entry, 8 * (i - 8), LatePeak(j), EarlyPeak(j));
      }
    }
  }
}

void HueWheel(PaletteBlock& palette) {
  // Neighbouring ramps meet in the same colour: entries 64 and 65 are both (63, 0, 0), entries 128
  // and 129 both (0, 0, 63).
  for (int32_t c = 0; c <= 63; ++c) {
    SetEntry(palette, 1 + c, c, 63 - c, 0);
    SetEntry(palette, 65 + c, 63 - c, 0, c);
    SetEntry(palette, 129 + c, 0, c, 63 - c);
  }
  // Stops at 62 because 193 + 62 = 255 is the last entry.
  for (int32_t c = 0; c <= 62; ++c) {
    SetEntry(palette, 193 + c, 55, 0, c);
  }
  SetEntry(palette, 0, 0, 0, 0);
}

// The five ramps of the loop schemes, each over steps 0..28 of a band.
struct LoopRamps {
  // These three differ between the two loop schemes; D and H supply the other two ramps for both.
  int32_t (*u)(int32_t);
  int32_t (*a)(int32_t);
  int32_t (*e)(int32_t);
};

int32_t D(int32_t c) {
  return 42 - (3 * c) / 2;
}
int32_t H(int32_t c) {
  return c / 2;
}

// Nine bands whose end entries are shared; the lower band's last step is
// written after the higher band's first, so it is the one that stays.
void NineBands(PaletteBlock& palette, const LoopRamps& ramps) {
  for (int32_t c = 0; c < LoopSteps; ++c) {
    const int32_t u = ramps.u(c);
    const int32_t a = ramps.a(c);
    const int32_t e = ramps.e(c);
    const int32_t d = D(c);
    const int32_t h = H(c);
    const int32_t bands[LoopBands][3] = {
        {u, u, 63}, {a, d, 63}, {63, h, e}, {63, u, u}, {63, a, d},
        {e, 63, h}, {u, 63, u}, {d, 63, a}, {h, e, 63},
    };
    for (int32_t b = 1; b <= LoopBands; ++b) {
      const auto& rgb = bands[b - 1];
      // Bands start 28 entries apart but have 29 steps, hence the shared ends: band 1 fills 2..30
      // and band 2 starts at 30. The last write is 2 + 28 * 8 + 28 = 254.
      SetEntry(palette, 2 + 28 * (b - 1) + c, rgb[0], rgb[1], rgb[2]);
    }
  }
  SetEntry(palette, 0, 0, 0, 0);
  // The bands leave out entries 1 and 255, which are neighbours once the palette rotates, so both
  // get the same dark blue.
  SetEntry(palette, 255, 0, 0, 48);
  SetEntry(palette, 1, 0, 0, 48);
  SetEntry(palette, 2, 14, 14, 63);
}

void ColourLoop(PaletteBlock& palette) {
  NineBands(palette, {
                         [](int32_t c) { return c + 14; },
                         [](int32_t c) { return (3 * c) / 4 + 42; },
                         [](int32_t c) { return 63 - (7 * c) / 4; },
                     });
}

// Unlike in ColourLoop, band ends do not all match: band 1 ends at (28, 28, 63) and band 2 starts
// at (34, 42, 63). The write order in NineBands therefore decides the shared entry.
void SteppedColourLoop(PaletteBlock& palette) {
  NineBands(palette, {
                         [](int32_t c) { return c / 2 + 14; },
                         [](int32_t c) { return (3 * c) / 4 + 34; },
                         [](int32_t c) { return 63 - 2 * c; },
                     });
}

void RandomColours(PaletteBlock& palette) {
  for (int32_t e = 1; e < ColourTableEntries; ++e) {
    // Separate variables fix the order of the three draws; C++ leaves the order of evaluating
    // function arguments open.
    const int16_t red = RandomBelow(64);
    const int16_t green = RandomBelow(64);
    const int16_t blue = RandomBelow(64);
    SetEntry(palette, e, red, green, blue);
  }
  SetEntry(palette, 0, 0, 0, 0);
}

void BlueRampGrid(PaletteBlock& palette) {
  for (int32_t j = 0; j < GridSize; ++j) {
    for (int32_t i = 0; i < GridSize; ++i) {
      // The 3 lifts the peak of 60 to the full level of 63.
      SetEntry(palette, GridSize * j + i, EarlyPeak(j) + 3, LatePeak(j) + 3, 4 * i);
    }
  }
}

void RedRampGrid(PaletteBlock& palette) {
  for (int32_t j = 0; j < GridSize; ++j) {
    for (int32_t i = 0; i < GridSize; ++i) {
      SetEntry(palette, GridSize * j + i, 4 * i, LatePeak(j) + 3, EarlyPeak(j) + 3);
    }
  }
}

// The factors of one band's red, green and blue ramps.
struct Ramp {
  int32_t red;
  int32_t green;
  int32_t blue;
};

// Bands of equal length, each a ramp from black; components are
// (i * factor) / divisor so one table covers the half and double ramps.
template <size_t Bands>
void Ramps(PaletteBlock& palette, int32_t divisor, const Ramp (&bands)[Bands]) {
  // Two, four or eight bands give lengths of 128, 64 or 32, and factor and divisor must suit the
  // length: with 128 entries, factor 1 and divisor 2 end at 127 / 2 = 63.
  constexpr int32_t Length = ColourTableEntries / static_cast<int32_t>(Bands);
  for (int32_t n = 0; n < static_cast<int32_t>(Bands); ++n) {
    const Ramp& ramp = bands[n];
    for (int32_t i = 0; i < Length; ++i) {
      SetEntry(palette, n * Length + i, (i * ramp.red) / divisor, (i * ramp.green) / divisor,
               (i * ramp.blue) / divisor);
    }
  }
}

void RedBlueRamps(PaletteBlock& palette) {
  Ramps(palette, 2, {{1, 0, 0}, {0, 0, 1}});
}

void MagentaToGreenRamps(PaletteBlock& palette) {
  Ramps(palette, 2, {{2, 0, 2}, {2, 1, 0}, {2, 2, 0}, {0, 2, 0}});
}

void RedToGreenRamps(PaletteBlock& palette) {
  Ramps(palette, 1, {{1, 0, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 0}});
}

void EightRamps(PaletteBlock& palette) {
  Ramps(palette, 1,
        {{2, 0, 0}, {0, 0, 2}, {2, 2, 0}, {0, 2, 0}, {2, 0, 2}, {2, 1, 0}, {0, 2, 2}, {0, 1, 2}});
}

void MagentaToBlueRamps(PaletteBlock& palette) {
  Ramps(palette, 2, {{2, 0, 2}, {2, 1, 0}, {2, 0, 0}, {0, 0, 2}});
}

}  // namespace

// RotatePaletteStep never moves entry 0, so the colour given here stays put. It is black except in
// schemes 5 and 6, which set (3, 3, 0) and (0, 3, 3).
void FillPaletteScheme(int16_t k, PaletteBlock& palette) {
  switch (k) {
    case 0:
      SplitGrid(palette);
      break;
    case 1:
      HueWheel(palette);
      break;
    case 2:
      ColourLoop(palette);
      break;
    case 3:
      SteppedColourLoop(palette);
      break;
    case 4:
      RandomColours(palette);
      break;
    case 5:
      BlueRampGrid(palette);
      break;
    case 6:
      RedRampGrid(palette);
      break;
    case 7:
      RedBlueRamps(palette);
      break;
    case 8:
      MagentaToGreenRamps(palette);
      break;
    case 9:
      RedToGreenRamps(palette);
      break;
    case 10:
      EightRamps(palette);
      break;
    case 11:
      MagentaToBlueRamps(palette);
      break;
    default:
      break;
  }
}

void UploadPalette(const PaletteBlock& palette) {
  SetDacBlock(0, ColourTableEntries, palette);
}
