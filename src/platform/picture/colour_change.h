// SPDX-License-Identifier: MIT
// Which pixels show another colour than in the frame before. Palette cycling
// changes colours without touching an index, and two indices may hold the
// same colour, so pixels are compared by the colour shown, never by index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/machine/frame.h"
#include "platform/picture/rect.h"

namespace platform {

class ColourChange {
 public:
  // The frames' pixels and colours must outlive this.
  ColourChange(const Frame& before, const Frame& after);

  bool Changed(size_t pixel) const {
    return before_colours_[before_.pixels[pixel]] != after_colours_[after_.pixels[pixel]];
  }
  // The smallest area holding every changed pixel; empty when none changed.
  Rect ChangedArea() const;

 private:
  const Frame before_;
  const Frame after_;
  // The colour of each index as shown, red, green and blue packed.
  std::array<uint32_t, FrameColours> before_colours_{};
  std::array<uint32_t, FrameColours> after_colours_{};
};

}  // namespace platform
