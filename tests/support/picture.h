// SPDX-License-Identifier: MIT
// The one picture type of the tests: what a screen showed, a file held or a
// frame should look like, as colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Colours row by row, 0xRRGGBB.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> colours;

  uint32_t At(int x, int y) const { return colours[static_cast<size_t>(y) * width + x]; }
  bool operator==(const Picture&) const = default;
};

constexpr uint32_t PackedColour(uint8_t red, uint8_t green, uint8_t blue) {
  return uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
}

// Channel 0 (red), 1 (green) or 2 (blue) of a packed colour.
constexpr uint8_t Channel(uint32_t colour, int channel) {
  return static_cast<uint8_t>(colour >> (16 - 8 * channel));
}

// The picture with every pixel repeated scale times across and down.
Picture Enlarged(const Picture& picture, int scale);

// The picture with every fifth row twice, as a frame shown in 4:3.
Picture WithFifthRowsTwice(const Picture& picture);
