// SPDX-License-Identifier: MIT
// Pixel plotting with four-fold mirroring about the screen's centre lines.
#pragma once

#include <cstdint>

// Sets one pixel; the caller keeps column in 0..319 and row in 0..199.
void PlotPixel(int16_t column, int16_t row, uint8_t colour);

// Plots the centre-relative point (x, y) and its three mirror images, or
// nothing when the point lies off the screen. (0, 0) is column 160, row 100.
void PlotMirrored(int16_t x, int16_t y, uint8_t colour);

// Sets every pixel to colour 0, in pairs of columns from the centre outward.
void ClearScreen();
