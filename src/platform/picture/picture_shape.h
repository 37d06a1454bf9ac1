// SPDX-License-Identifier: MIT
// The shape every output gives the 320 x 200 frame: its proportions and its
// whole scale, decided once from --aspect and --scale for each kind of output.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/machine/frame.h"

namespace platform {

// What --aspect asks for; Default leaves each kind of output its own shape.
enum class Aspect { Default, FourThree, Square };

// The largest scale an X window or a terminal is drawn at, whatever size it
// tells: a 2560-pixel screen fits it, a larger one would show no more, and
// buffers and bytes grow with its square.
constexpr int32_t MaxPictureScale = 8;

struct PictureShape {
  // The CRT's proportions: in square pixels every fifth row is repeated (320 x
  // 240), so colour indices stay exact. Else square pixels, the frame's 8:5.
  bool four_three = true;
  // Whole pixels; 0 leaves it to the output: the largest that fits, or the format's own.
  int32_t scale = 0;

  // The picture's proportions, width to height.
  struct Proportion {
    int32_t width = 0;
    int32_t height = 0;
  };
  constexpr Proportion Proportions() const {
    return four_three ? Proportion{4, 3} : Proportion{8, 5};
  }
  // The rows of the picture at scale 1.
  constexpr int32_t Height() const {
    return four_three ? FrameHeight + FrameHeight / 5 : FrameHeight;
  }
  // The scale asked for, or the output's own.
  constexpr int32_t ScaleOr(int32_t own) const { return scale > 0 ? scale : own; }
  // The largest whole scale at which the picture fits width x height pixels, at least 1.
  constexpr int32_t LargestScaleIn(int32_t width, int32_t height) const {
    return std::max(1, std::min(width / FrameWidth, height / Height()));
  }
};

// Screens (the window, an X window, the terminal) and videos, whose headers
// tell the pixels' shape, are 4:3 unless square pixels are asked for.
constexpr PictureShape ShapeOnScreen(Aspect aspect, int32_t scale) {
  return {aspect != Aspect::Square, scale};
}
constexpr PictureShape ShapeOfVideo(Aspect aspect, int32_t scale) {
  return ShapeOnScreen(aspect, scale);
}
// PNG, GIF and WebP have square pixels only, so 4:3 repeats rows: only when asked for.
constexpr PictureShape ShapeOfIndexedPicture(Aspect aspect, int32_t scale) {
  return {aspect == Aspect::FourThree, scale};
}

}  // namespace platform
