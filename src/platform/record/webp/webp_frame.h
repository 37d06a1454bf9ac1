// SPDX-License-Identifier: MIT
// One frame of an animated WebP, encoded on its own from the picture before
// it and its own, so that frames can be encoded side by side.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine/frame.h"
#include "platform/picture/indexed_rows.h"
#include "platform/picture/rect.h"

namespace platform {

// A frame as an ANMF chunk holds it.
struct WebpFrame {
  std::vector<uint8_t> image;  // the lossless image chunk of the frame's area
  bool alpha = false;          // the image holds transparent pixels
  // The area on the canvas; left and top are even, as the container counts them in twos.
  Rect area;
  bool blend = false;  // drawn over the canvas through its alpha
};

// The frame that shows picture after before (none for the first), exact,
// lossless: it covers only the area whose colours changed, drawn over the
// canvas with the pixels that kept their colour transparent; where about
// half the area kept its colour, transparency can cost more than it saves,
// and the frame is also encoded whole and the smaller kept. A picture that
// shows what before showed is one transparent pixel. The picture is enlarged
// as rows says. Throws PlatformError when libwebp fails.
WebpFrame EncodeWebpFrame(const StoredFrame* before, const StoredFrame& picture,
                          const IndexedRows& rows);

}  // namespace platform
