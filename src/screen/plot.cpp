// SPDX-License-Identifier: MIT
#include "screen/plot.h"

#include "screen/services.h"

namespace {

// The centre lies between two pixels: 159 and 160 across, 99 and 100 down.
constexpr int16_t CentreColumn = 160;
constexpr int16_t CentreRow = 100;

bool OnScreen(int32_t column, int32_t row) {
  return column >= 0 && column < ScreenWidth && row >= 0 && row < ScreenHeight;
}

void PlotIfOnScreen(int32_t column, int32_t row, uint8_t colour) {
  if (OnScreen(column, row)) {
    PlotPixel(static_cast<int16_t>(column), static_cast<int16_t>(row), colour);
  }
}

}  // namespace

void PlotPixel(int16_t column, int16_t row, uint8_t colour) {
  // row * 320 as two shifts and an addition.
  const int32_t offset = (int32_t{row} << 6) + (int32_t{row} << 8) + column;
  // There is no bounds check here. Row 2, column 5 gives 128 + 512 + 5 = 645.
  FrameBuffer[static_cast<size_t>(offset)] = colour;
}

void PlotMirrored(int16_t x, int16_t y, uint8_t colour) {
  // Widened so that points far off the screen cannot wrap back onto it.
  const int32_t right = CentreColumn + int32_t{x};
  // The extra 1 makes the halves equal: x = 0 gives columns 160 and 159, x = 159 gives 319 and 0,
  // and x = 160 gives 320 and -1, both dropped. A negative x merely swaps the sides.
  const int32_t left = CentreColumn - 1 - int32_t{x};
  const int32_t lower = CentreRow + int32_t{y};
  const int32_t upper = CentreRow - 1 - int32_t{y};
  PlotIfOnScreen(right, lower, colour);
  PlotIfOnScreen(right, upper, colour);
  PlotIfOnScreen(left, lower, colour);
  PlotIfOnScreen(left, upper, colour);
}

void ClearScreen() {
  // i runs from 0 to 159, so the pairs go from 160 and 159 out to 319 and 0.
  for (int16_t i = 0; i < CentreColumn; ++i) {
    for (int16_t row = 0; row < ScreenHeight; ++row) {
      PlotPixel(static_cast<int16_t>(CentreColumn + i), row, 0);
      PlotPixel(static_cast<int16_t>(CentreColumn - 1 - i), row, 0);
    }
  }
}
