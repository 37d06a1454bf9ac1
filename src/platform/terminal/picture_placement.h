// SPDX-License-Identifier: MIT
// Where a pixel picture lies in the terminal's text area.
#pragma once

#include <cstdint>

#include "platform/picture/picture_shape.h"

namespace platform {

// The terminal's text area: cells, and pixels where the terminal told them (else 0).
struct TextArea {
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t pixel_width = 0;
  int32_t pixel_height = 0;
};

// The picture in its shape (4:3: every fifth row repeated, 320 x 240) at the
// largest whole scale that fits the text area's pixels less reserved_bottom
// pixels at the bottom, centred there; at least scale 1, which a text area
// too small for it cuts off, and at most MaxPictureScale, letterboxed beyond.
struct PicturePlacement {
  int32_t scale = 1;
  int32_t left = 0;  // in pixels from the text area's top left corner
  int32_t top = 0;
  int32_t cell_width = 1;  // in pixels
  int32_t cell_height = 1;
};

PicturePlacement PlacePicture(const TextArea& area, PictureShape shape,
                              int32_t reserved_bottom = 0);

}  // namespace platform
