// SPDX-License-Identifier: MIT
// Frames as images of the kitty graphics protocol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/frame.h"
#include "platform/terminal/picture_renderer.h"

namespace platform {

// The one image the display shows, replaced in place frame after frame.
constexpr uint32_t KittyImageId = 7013;
// Base64 bytes of one command's payload, as the protocol limits them.
constexpr size_t KittyChunkBytes = 4096;

// Appends the commands that transmit an RGB image of width x height (rgb,
// three bytes a pixel) compressed with zlib and show it at the cursor, offset
// by (x_offset, y_offset) pixels within the cell, in place of the image of
// the same id; the cursor stays where it is and no answer is sent.
void AppendKittyImage(const std::vector<uint8_t>& rgb, int32_t width, int32_t height,
                      int32_t x_offset, int32_t y_offset, std::string& out);

// Draws each frame that looks different from the last as the whole picture,
// enlarged by whole pixels, placed in the text area's cells.
class KittyRenderer final : public PictureRenderer {
 public:
  void Fit(const TextArea& area) override;
  void Render(const Frame& frame, std::string& out) override;
  std::string_view LeaveSequence() const override;

 private:
  PicturePlacement placement_;
  std::vector<uint8_t> rgb_;
  ShownFrame shown_;
};

}  // namespace platform
