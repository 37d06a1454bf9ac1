// SPDX-License-Identifier: MIT
#include "platform/picture/colour_change.h"

#include <algorithm>

namespace platform {

namespace {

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

Rect ColourChange::ChangedArea() const {
  int32_t left = FrameWidth;
  int32_t right = 0;
  int32_t top = FrameHeight;
  int32_t bottom = 0;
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
    while (!Changed(row + static_cast<size_t>(last))) {
      --last;
    }
    left = std::min(left, first);
    right = std::max(right, last + 1);
    top = std::min(top, y);
    bottom = y + 1;
  }
  return bottom > top ? Rect{left, top, right - left, bottom - top} : Rect{};
}

}  // namespace platform
