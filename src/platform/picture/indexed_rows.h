// SPDX-License-Identifier: MIT
// The picture of the indexed formats (PNG, GIF, WebP), row by row.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/machine/frame.h"
#include "platform/picture/picture_shape.h"

namespace platform {

// Colour indices stay exact, so the picture is enlarged by whole pixels only:
// every pixel scale times across, every row scale times down, and in 4:3
// every fifth row twice that (320 x 240 at scale 1, 4:3 in square pixels).
class IndexedRows {
 public:
  // The shape's scale is at least 1.
  explicit IndexedRows(PictureShape shape);

  int32_t Scale() const { return scale_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The enlarged picture's first row of a frame row; its height for FrameHeight.
  int32_t FirstRow(int32_t row) const { return (repeat_fifth_row_ ? row + row / 5 : row) * scale_; }
  // How many rows of the enlarged picture a frame row becomes.
  int32_t Copies(int32_t row) const {
    return repeat_fifth_row_ && row % 5 == 4 ? 2 * scale_ : scale_;
  }

  // Calls write with every row of the enlarged picture of a frame's pixels,
  // top to bottom; a row is valid during its call only.
  void ForEachRow(FramePixels pixels,
                  const std::function<void(std::span<const uint8_t>)>& write) const;

 private:
  const int32_t scale_;
  const bool repeat_fifth_row_;
  const int32_t width_;
  const int32_t height_;
};

}  // namespace platform
