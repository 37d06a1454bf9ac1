// Reads an animated GIF back through giflib's own decoder.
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
  std::vector<RgbImage> frames;  // each through its own colour table
  bool every_frame_whole_with_local_colours = true;
};

GifAnimation ReadGif(const std::string& path);

}  // namespace recording_test
