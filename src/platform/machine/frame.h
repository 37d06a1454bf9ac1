// SPDX-License-Identifier: MIT
// One frame of the emulated display, what the screen shows at a tick, and its
// colours as the outputs show them. Its sizes are the adapter's, from the
// machine services.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "screen/services.h"

namespace platform {

constexpr int32_t FrameWidth = ScreenWidth;
constexpr int32_t FrameHeight = ScreenHeight;
constexpr size_t FrameColours = ColourTableEntries;

using FramePixels = std::span<const uint8_t, FrameBufferBytes>;  // 320 per row
using FrameColourTable = std::span<const uint8_t, ColourTableBytes>;

// A view of the machine's buffers, valid only during the call that passes it.
struct Frame {
  int64_t tick = 0;          // 1 for the first tick after the mode set
  FramePixels pixels;        // colour indices
  FrameColourTable colours;  // red, green, blue per index, six bits each
};

// A copy of a frame, for whoever keeps one past that call: the last frame
// shown, or one waiting to be written.
struct StoredFrame {
  int64_t tick = 0;
  std::array<uint8_t, FrameBufferBytes> pixels{};
  std::array<uint8_t, ColourTableBytes> colours{};

  void Store(const Frame& frame) {
    tick = frame.tick;
    std::copy(frame.pixels.begin(), frame.pixels.end(), pixels.begin());
    std::copy(frame.colours.begin(), frame.colours.end(), colours.begin());
  }
  Frame View() const { return {tick, pixels, colours}; }
};

// Six-bit DAC levels as eight-bit colour.
constexpr uint8_t EightBitLevel(uint8_t six_bit) {
  return static_cast<uint8_t>((six_bit * 255 + 31) / 63);
}

struct EightBitRgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// Entry index (0..255) of a six-bit colour table, in eight bits per channel.
constexpr EightBitRgb EightBitColour(FrameColourTable colours, size_t index) {
  return {EightBitLevel(colours[index * 3]), EightBitLevel(colours[index * 3 + 1]),
          EightBitLevel(colours[index * 3 + 2])};
}

}  // namespace platform
