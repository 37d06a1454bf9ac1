// SPDX-License-Identifier: MIT
// Where the picture goes in a window of any size: as large as its proportions
// allow, centred, with black bars on the two sides that are left over.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/picture/picture_shape.h"
#include "platform/picture/rect.h"

namespace platform {

// The picture is at least 1 x 1, also in an empty window.
constexpr Rect FitPicture(int32_t area_width, int32_t area_height, PictureShape shape) {
  const auto [aspect_width, aspect_height] = shape.Proportions();
  int32_t width = area_width;
  int32_t height = area_width * aspect_height / aspect_width;
  if (height > area_height) {
    height = area_height;
    width = area_height * aspect_width / aspect_height;
  }
  width = std::max(width, 1);
  height = std::max(height, 1);
  return {(area_width - width) / 2, (area_height - height) / 2, width, height};
}

}  // namespace platform
