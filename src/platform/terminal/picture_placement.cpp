// SPDX-License-Identifier: MIT
#include "platform/terminal/picture_placement.h"

#include <algorithm>

namespace platform {

// Picks the whole scale from the width and the height left above the reserved strip, then halves
// the spare pixels into margins, 0 where the picture is too large. Cell sizes are at least 1, so
// they can be divided by.
PicturePlacement PlacePicture(const TextArea& area, PictureShape shape, int32_t reserved_bottom) {
  PicturePlacement placement;
  const int32_t height = area.pixel_height - reserved_bottom;
  placement.scale = std::min(shape.LargestScaleIn(area.pixel_width, height), MaxPictureScale);
  placement.left = std::max(0, (area.pixel_width - FrameWidth * placement.scale) / 2);
  placement.top = std::max(0, (height - shape.Height() * placement.scale) / 2);
  placement.cell_width = std::max(1, area.columns > 0 ? area.pixel_width / area.columns : 1);
  placement.cell_height = std::max(1, area.rows > 0 ? area.pixel_height / area.rows : 1);
  return placement;
}

}  // namespace platform
