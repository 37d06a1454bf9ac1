// SPDX-License-Identifier: MIT
// Reads an animated WebP back through libwebp's own animation decoder, which
// composites each frame over what the frames before it left; the header's
// alpha flag must match the frames.
#pragma once

#include <string>
#include <vector>

#include "support/recording_support.h"

namespace recording_test {

struct WebpAnimation {
  int32_t width = 0;
  int32_t height = 0;
  int32_t loop_count = -1;      // 0: for ever
  std::vector<int32_t> end_ms;  // when each frame gives way, from the start
  std::vector<Picture> frames;  // the canvas shown during each frame
  bool every_pixel_opaque = true;
  int32_t cropped_frames = 0;   // frames that cover less than the canvas
  int32_t blending_frames = 0;  // frames with transparent pixels, blended over the canvas
};

WebpAnimation ReadWebp(const std::string& path);

}  // namespace recording_test
