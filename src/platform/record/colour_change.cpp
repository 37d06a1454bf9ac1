// SPDX-License-Identifier: MIT
#include "platform/record/colour_change.h"

#include <algorithm>

namespace platform {

namespace {

// Finds the pixels whose shown colour differs between two frames. Construction packs each palette
// into one number per index, so that Changed compares single integers; ChangedArea searches each
// row from both ends and widens one area.
void Pack(const Frame& frame, std::array<uint32_t, FrameColours>& packed) {
  for (size_t i = 0; i < packed.size(); ++i) {
    packed[i] = uint32_t{frame.colours[i * 3]} << 16 | uint32_t{frame.colours[i * 3 + 1]} << 8 |
                frame.colours[i * 3 + 2];
  }
}

}  // namespace

ColourChange::ColourChange(const Frame& before, const Frame& after)
    : before_(before), after_(after) {
  Pack(before, before_colours_);
  Pack(after, after_colours_);
}

PixelArea ColourChange::ChangedArea() const {
  // Starts inside out, so that the first changed row sets all four edges.
  PixelArea area{FrameWidth, FrameHeight, 0, 0};
  for (int32_t y = 0; y < FrameHeight; ++y) {
    const size_t row = static_cast<size_t>(y) * FrameWidth;
    int32_t first = 0;
    while (first < FrameWidth && !Changed(row + static_cast<size_t>(first))) {
      ++first;
    }
    if (first == FrameWidth) {
      continue;
    }
    int32_t last = FrameWidth - 1;
    // Needs no bound: the pixel at first has changed and stops it.
    while (!Changed(row + static_cast<size_t>(last))) {
      --last;
    }
    area.left = std::min(area.left, first);
    area.right = std::max(area.right, last + 1);
    area.top = std::min(area.top, y);
    area.bottom = y + 1;
  }
  return area.Empty() ? PixelArea{} : area;
}

}  // namespace platform
