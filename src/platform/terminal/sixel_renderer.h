// SPDX-License-Identifier: MIT
// Frames as sixel images: every frame pixel a block of its own colour register.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/machine/frame.h"
#include "platform/terminal/picture_renderer.h"
#include "platform/terminal/shown_frame.h"

namespace platform {

// One sixel image of a frame: the colour registers are the colour table's
// entries (as sixel gives them, in percent), the pixels are the frame's
// indices, so every pixel is exact by construction where the terminal has 256
// registers. Each image row shows the frame row rows[i] from column left to
// right (exclusive), every frame pixel scale pixels wide, or nothing (the
// terminal keeps what it showed) where it is negative; left_pad columns of
// nothing come before the picture.
struct SixelPicture {
  FramePixels pixels;
  FrameColourTable colours;
  std::span<const int32_t> rows;
  int32_t scale = 1;
  int32_t left_pad = 0;
  int32_t left = 0;
  int32_t right = FrameWidth;
};

// The encoder's scratch space, kept by the caller between images: the runs of
// each colour in the band being sent.
struct SixelScratch {
  struct Run {
    int32_t start = 0;  // frame columns from the picture's left
    int32_t count = 0;  // 0: the colour has none yet in the band
    uint8_t bits = 0;
  };
  std::array<std::string, FrameColours> bands;
  std::array<Run, FrameColours> runs;
};

// A six-bit level as a sixel colour channel, 0..100.
constexpr int32_t SixelPercent(uint8_t six_bit) {
  return (six_bit * 100 + 31) / 63;
}

// Appends the image as a device control string that leaves unset pixels as
// they were.
void AppendSixelImage(const SixelPicture& picture, SixelScratch& scratch, std::string& out);

// Draws each frame as a sixel image placed in the text area's cells, sending
// only the area from the first to the last row and column whose shown colours
// changed: the terminal keeps earlier sixel pixels, each with the colour it
// was drawn in. Images go at the cursor: the sixel display mode, which puts
// them at the top left, is reset while the picture is drawn, and set again on
// leaving where the terminal had it set.
class SixelRenderer final : public PictureRenderer {
 public:
  SixelRenderer(PictureShape shape, bool display_mode_set);
  void Fit(const TextArea& area) override;
  void Render(const Frame& frame, std::string& out) override;
  std::string_view LeaveSequence() const override;

 private:
  const PictureShape shape_;
  std::string leave_;
  PicturePlacement placement_;
  std::vector<int32_t> picture_rows_;  // the frame row of each picture row
  std::vector<int32_t> image_rows_;    // the rows of the image being sent
  SixelScratch scratch_;
  ShownFrame shown_;
};

}  // namespace platform
