// SPDX-License-Identifier: MIT
// Reads an animated GIF back through giflib's own decoder and composites its
// frames as a player shows them; ImageMagick must count the same frames.
#pragma once

#include <string>
#include <vector>

#include "support/recording_support.h"

namespace recording_test {

struct GifAnimation {
  int32_t width = 0;
  int32_t height = 0;
  bool loops_forever = false;
  std::vector<int32_t> delays_cs;
  // The picture shown during each frame: the frame drawn over what the frame
  // before left, its transparent pixels letting that show through, and then
  // disposed of as the frame asks.
  std::vector<Picture> frames;
  int32_t cropped_frames = 0;      // frames covering less than the screen
  int32_t transparent_frames = 0;  // frames with a transparent index
  int32_t disposing_frames = 0;    // frames disposed to the background or the picture before
};

GifAnimation ReadGif(const std::string& path);

}  // namespace recording_test
