// SPDX-License-Identifier: MIT
// The frame's way into a picture of 32-bit pixels: its colours through the
// pixel format of the picture, scaled with sharp edges, and after the first
// frame only the pixels whose index or colour changed since the last.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine/frame.h"
#include "platform/window/frame_scaler.h"

namespace platform {

class PicturePainter {
 public:
  // A picture of width x height pixels, each at least 1; its first frame is painted whole.
  PicturePainter(int32_t width, int32_t height) : scaler_(width, height) {}

  int32_t Width() const { return scaler_.Width(); }
  int32_t Height() const { return scaler_.Height(); }

  // Paints frame into pixels, whose rows lie pitch_bytes apart, each colour
  // as pixel_value gives it for an EightBitRgb: all of it when whole, else
  // what changed since the frame painted before. Returns the source rows painted.
  template <typename PixelValue>
  FrameScaler::SourceRows Paint(const Frame& frame, bool whole, PixelValue pixel_value,
                                uint8_t* pixels, int32_t pitch_bytes) {
    FrameScaler::Colours colours{};
    for (size_t i = 0; i < colours.size(); ++i) {
      colours[i] = pixel_value(EightBitColour(frame.colours, i));
    }
    return Paint(frame, whole, colours, pixels, pitch_bytes);
  }

  // The bands of picture rows that rows painted, one per run of consecutive source rows.
  std::vector<FrameScaler::Band> Bands(const FrameScaler::SourceRows& rows) const {
    return scaler_.Bands(rows);
  }

 private:
  FrameScaler::SourceRows Paint(const Frame& frame, bool whole, const FrameScaler::Colours& colours,
                                uint8_t* pixels, int32_t pitch_bytes);
  // What the scaler compares frame against: null when it must be painted whole.
  const FrameScaler::Shown* ChangesTo(const Frame& frame);

  FrameScaler scaler_;
  StoredFrame stored_;
  FrameScaler::Shown shown_{stored_.pixels};
  bool valid_ = false;
};

}  // namespace platform
