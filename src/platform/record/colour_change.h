// SPDX-License-Identifier: MIT
// Which pixels show another colour than in the frame before. Palette cycling
// changes colours without touching an index, and two indices may hold the
// same colour, so pixels are compared by the colour shown, never by index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/machine/frame.h"

namespace platform {

// Pixel columns and rows, right and bottom exclusive.
struct PixelArea {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  bool Empty() const { return right <= left || bottom <= top; }
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

class ColourChange {
 public:
  // The frames' pixels and colours must outlive this.
  ColourChange(const Frame& before, const Frame& after);

  bool Changed(size_t pixel) const {
    return before_colours_[before_.pixels[pixel]] != after_colours_[after_.pixels[pixel]];
  }
  // The smallest area holding every changed pixel; empty when none changed.
  PixelArea ChangedArea() const;

 private:
  const Frame before_;
  const Frame after_;
  // The colour of each index as shown, red, green and blue packed.
  std::array<uint32_t, FrameColours> before_colours_{};
  std::array<uint32_t, FrameColours> after_colours_{};
};

}  // namespace platform
