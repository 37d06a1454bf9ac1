// One frame of the emulated display: what the screen shows at a tick.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

constexpr int32_t FrameWidth = 320;
constexpr int32_t FrameHeight = 200;

// The rows of a recording: shown 4:3, every fifth row is repeated, so that
// square pixels give the CRT's proportions and colour indices stay exact.
constexpr int32_t RecordedHeight(bool repeat_fifth_row) {
  return repeat_fifth_row ? FrameHeight + FrameHeight / 5 : FrameHeight;
}

struct Frame {
  int64_t tick = 0;                        // 1 for the first tick after the mode set
  std::span<const uint8_t, 64000> pixels;  // colour indices, 320 per row
  std::span<const uint8_t, 768> colours;   // red, green, blue per index, six bits each
};

// Six-bit DAC levels as eight-bit colour.
constexpr uint8_t EightBitLevel(uint8_t six_bit) {
  return static_cast<uint8_t>((six_bit * 255 + 31) / 63);
}

}  // namespace platform
