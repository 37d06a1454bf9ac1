// SPDX-License-Identifier: MIT
#include "platform/picture/indexed_rows.h"

#include <vector>

namespace platform {

// Enlarges an indexed frame by whole pixels, one row at a time. The constructor fixes the sizes
// from the shape; ForEachRow widens each frame row once and hands that same row out as often as
// Copies tells.
IndexedRows::IndexedRows(PictureShape shape)
    : scale_(shape.scale),
      repeat_fifth_row_(shape.four_three),
      width_(FrameWidth * shape.scale),
      height_(shape.Height() * shape.scale) {}

void IndexedRows::ForEachRow(FramePixels pixels,
                             const std::function<void(std::span<const uint8_t>)>& write) const {
  std::vector<uint8_t> wide(static_cast<size_t>(width_));
  for (int32_t y = 0; y < FrameHeight; ++y) {
    const auto source = pixels.subspan(static_cast<size_t>(y) * FrameWidth, FrameWidth);
    std::span<const uint8_t> row = source;
    if (scale_ > 1) {
      for (size_t x = 0; x < wide.size(); ++x) {
        // At scale 3, x from 0 to 2 reads source pixel 0.
        wide[x] = source[x / static_cast<size_t>(scale_)];
      }
      row = wide;
    }
    for (int32_t copy = 0; copy < Copies(y); ++copy) {
      write(row);
    }
  }
}

}  // namespace platform
