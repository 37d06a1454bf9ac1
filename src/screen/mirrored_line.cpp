// SPDX-License-Identifier: MIT
#include "screen/mirrored_line.h"

#include <utility>

#include "screen/plot.h"

namespace {

constexpr int32_t SteepScale = 128;
constexpr int32_t FlatScale = 256;

}  // namespace

void Exchange(int16_t& a, int16_t& b) {
  std::swap(a, b);
}

void DrawMirroredLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
  if (x1 == x2 && y1 == y2) {
    PlotMirrored(x1, y1, colour);
    return;
  }
  if (x1 > x2) {
    Exchange(x1, x2);
  }
  if (y1 > y2) {
    Exchange(y1, y2);
  }
  const int32_t dx = int32_t{x2} - x1;
  const int32_t dy = int32_t{y2} - y1;

  // The loops count in 32 bits so that an end point of 32767 still stops them.
  if (x1 == x2) {
    for (int32_t y = y1; y <= y2; ++y) {
      PlotMirrored(x1, static_cast<int16_t>(y), colour);
    }
  } else if (y1 == y2) {
    for (int32_t x = x1; x <= x2; ++x) {
      PlotMirrored(static_cast<int16_t>(x), y1, colour);
    }
  } else if (dy > dx) {
    const int32_t step = (dx * SteepScale) / dy;
    int32_t accumulator = int32_t{x1} * SteepScale;
    for (int32_t y = y1; y <= y2; ++y) {
      // The step comes before the plot, and the division truncates toward
      // zero: a shift would round negative accumulators the other way.
      accumulator += step;
      PlotMirrored(static_cast<int16_t>(accumulator / SteepScale), static_cast<int16_t>(y), colour);
    }
  } else {
    const int32_t step = (dy * FlatScale) / dx;
    int32_t accumulator = int32_t{y1} * FlatScale;
    for (int32_t x = x1; x <= x2; ++x) {
      accumulator += step;
      PlotMirrored(static_cast<int16_t>(x), static_cast<int16_t>(accumulator / FlatScale), colour);
    }
  }
}
