// SPDX-License-Identifier: MIT
// Eight-bit colours as the nearest entry of a terminal's 256-colour palette.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Chooses among the palette's 6 x 6 x 6 colour cube (16..231) and its grey
// ramp (232..255), the entries every 256-colour terminal shows alike; the
// first 16 are left out, as each terminal has its own. The search costs more
// than the rest of a frame, so it is done once, at construction, for a grid of
// colours; the error of the grid is small beside the palette's steps.
class PaletteQuantiser {
 public:
  // The cube's black, the index for an empty cell.
  static constexpr uint8_t Black = 16;

  PaletteQuantiser();

  // The palette index nearest to the colour.
  uint8_t Nearest(int32_t red, int32_t green, int32_t blue) const;

 private:
  std::vector<uint8_t> nearest_index_;  // by five bits of each channel
};

}  // namespace platform
