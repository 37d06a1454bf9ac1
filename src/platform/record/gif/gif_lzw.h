// SPDX-License-Identifier: MIT
// GIF's LZW compression of a frame's pixels, for pixels that may take either
// of two values: a pixel that kept its colour can be written transparent or
// as its own colour, whichever makes the longer match.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

struct LzwPixel {
  uint8_t value;
  uint8_t or_value;  // equal to value when there is no choice
};

// The image data of a GIF frame: the minimum code size, the codes in
// sub-blocks of at most 255 bytes, the last of which holds the last pixel's
// code as well as the codes that end the image, and the empty block that ends them.
// Matches are grown greedily, each pixel taking value when that extends the
// match, else or_value when that does; a new match starts with value. Every
// value must be below 1 << min_code_size.
std::vector<uint8_t> CompressGifPixels(std::span<const LzwPixel> pixels, int min_code_size);

}  // namespace platform
