// SPDX-License-Identifier: MIT
// A rectangle of pixels: an area of the frame, of a recording's picture or of
// a window.
#pragma once

#include <cstdint>

namespace platform {

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;

  // The first column and row past it.
  int32_t Right() const { return left + width; }
  int32_t Bottom() const { return top + height; }
  bool Empty() const { return width <= 0 || height <= 0; }
};

}  // namespace platform
