// SPDX-License-Identifier: MIT
#include "platform/picture/colour_change.h"

#include <algorithm>
#include <cstring>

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
  // Palette cycling recolours many indices a tick while few pixels take
  // another index: a pixel that kept its index changed when its index did.
  std::array<bool, FrameColours> recoloured{};
  for (size_t index = 0; index < FrameColours; ++index) {
    recoloured[index] = before_colours_[index] != after_colours_[index];
  }
  const auto changed = [&](size_t pixel) {
    const uint8_t before = before_.pixels[pixel];
    const uint8_t after = after_.pixels[pixel];
    return before == after ? recoloured[before] : before_colours_[before] != after_colours_[after];
  };
  // Eight pixels of one index in both frames, whose colour stayed: the
  // background, most of every row, passed over at once.
  constexpr int32_t Run = 8;
  const auto unchanged_run = [&](size_t pixel) {
    uint64_t before = 0;
    uint64_t after = 0;
    std::memcpy(&before, &before_.pixels[pixel], Run);
    std::memcpy(&after, &after_.pixels[pixel], Run);
    return before == after && before == (before & 0xFF) * 0x0101010101010101u &&
           !recoloured[before & 0xFF];
  };
  int32_t left = FrameWidth;
  int32_t right = 0;
  int32_t top = FrameHeight;
  int32_t bottom = 0;
  for (int32_t y = 0; y < FrameHeight; ++y) {
    const size_t row = static_cast<size_t>(y) * FrameWidth;
    int32_t first = 0;
    while (first + Run <= FrameWidth && unchanged_run(row + static_cast<size_t>(first))) {
      first += Run;
    }
    while (first < FrameWidth && !changed(row + static_cast<size_t>(first))) {
      ++first;
    }
    if (first == FrameWidth) {
      continue;
    }
    // Pixel first changed, which ends both searches.
    int32_t last = FrameWidth - 1;
    while (last >= first + Run && unchanged_run(row + static_cast<size_t>(last - Run + 1))) {
      last -= Run;
    }
    while (!changed(row + static_cast<size_t>(last))) {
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
