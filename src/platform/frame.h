// One frame of the emulated display: what the screen shows at a tick.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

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
