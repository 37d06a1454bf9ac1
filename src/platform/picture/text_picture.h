// SPDX-License-Identifier: MIT
// The text screen as the adapter's text mode drew it: 80 x 25 cells of 9 x 16
// dots, 720 x 400, shown in 4:3 like every mode of the CRT.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/console/text_display.h"

namespace platform {

constexpr int32_t CellWidth = 9;
constexpr int32_t CellHeight = 16;
constexpr int32_t TextPictureWidth = TextColumns * CellWidth;
constexpr int32_t TextPictureHeight = TextRows * CellHeight;

// A 32-bit pixel value for each of the sixteen text colours.
using TextColours = std::array<uint32_t, 16>;

// The sixteen colours of the text mode as 0xRRGGBB.
extern const TextColours TextPalette;

// Draws cells into pixels, TextPictureWidth per row. The ninth dot of a cell
// is the background, except for the line-drawing codes 0xC0..0xDF, whose
// eighth dot is repeated so that their lines join.
void DrawTextPicture(const TextCells& cells, const TextColours& colours,
                     std::span<uint32_t, TextPictureWidth * TextPictureHeight> pixels);

}  // namespace platform
