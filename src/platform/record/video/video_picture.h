// SPDX-License-Identifier: MIT
// A frame as a video encoder takes it: colours instead of indices, enlarged by
// whole pixels so that edges stay sharp.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/machine/frame.h"

namespace platform {

class VideoPicture {
 public:
  // Every pixel becomes scale x scale pixels; the formats that take a frame
  // this way tell the aspect in their headers rather than in their rows.
  explicit VideoPicture(int32_t scale);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // Packed red, green, blue, eight bits each, row by row.
  std::span<const uint8_t> Rgb(const Frame& frame);
  // Three full planes, Y then Cb then Cr (4:4:4), BT.601 in studio range
  // (Y 16..235, Cb and Cr 16..240), as YUV4MPEG2 readers assume.
  std::span<const uint8_t> Yuv444(const Frame& frame);
  // A video keeps the pace by repeating the picture before for every tick
  // skipped: how many lie between the frame before and the one at tick.
  int64_t TicksSkippedBefore(int64_t tick);
  // The picture that Rgb or Yuv444 made last, for a tick that was skipped.
  std::span<const uint8_t> Last() const { return picture_; }

 private:
  const int32_t scale_;
  const int32_t width_;
  const int32_t height_;
  std::vector<uint8_t> picture_;
  int64_t last_tick_ = -1;
};

}  // namespace platform
