// SPDX-License-Identifier: MIT
// Straight segments drawn with four-fold symmetry.
#pragma once

#include <cstdint>

// Exchanges the contents of two coordinates.
void Exchange(int16_t& a, int16_t& b);

// Draws the diagonal of the box spanned by the two points, from its corner
// with the smaller x and y to the corner with the larger ones, handing every
// point to PlotMirrored. The points may lie off the screen: PlotMirrored clips.
void DrawMirroredLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
