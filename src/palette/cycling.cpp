// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstddef>

#include "palette/palette.h"

// Moves the palette along between segments and fades the adapter to black. RotatePaletteStep
// shifts the whole table in memory on each call but sends just one block of it, so the phase must
// carry over from call to call.
int16_t UpdateDivisor = 2;
int16_t UpdatePhase = 0;

namespace {

constexpr int16_t FadeDelayMs = 4;

std::span<const uint8_t> Entries(const PaletteBlock& palette, int32_t first, int32_t count) {
  return std::span<const uint8_t>(palette).subspan(static_cast<size_t>(first) * 3,
                                                   static_cast<size_t>(count) * 3);
}

}  // namespace

void RotatePaletteStep(int16_t& phase, PaletteBlock& palette) {
  const auto count = static_cast<int16_t>(ColourTableEntries / UpdateDivisor);
  // Entries 1..255 move down one place, entry 1 wrapping to 255; entry 0 stays.
  std::rotate(palette.begin() + 3, palette.begin() + 6, palette.end());
  // With divisor 2 a block has 128 entries: phase 0 sends 0..127, phase 1 sends 128..255, then the
  // phase returns to 0.
  const auto first = static_cast<int16_t>(phase * count);
  WaitVerticalRetrace();
  SetDacBlock(first, count, Entries(palette, first, count));
  phase = static_cast<int16_t>((phase + 1) % UpdateDivisor);
}

void FadeOut(PaletteBlock palette) {
  for (int16_t k = ColourTableEntries - 1; k >= 1; --k) {
    std::fill_n(palette.begin() + k * 3, 3, uint8_t{0});
    WaitVerticalRetrace();
    SetDacBlock(k, 1, Entries(palette, k, 1));
    DelayMs(FadeDelayMs);
  }
}
