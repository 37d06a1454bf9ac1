// SPDX-License-Identifier: MIT
#include "platform/picture/text_picture.h"

#include "platform/picture/console_font.h"

namespace platform {

namespace {

// Turns cells of character code and attribute into 32-bit pixels. Each cell takes its glyph from
// ConsoleFont and its two colours from the caller's table, then writes its rows of dots straight
// into the picture.
constexpr uint8_t FirstLineDrawing = 0xC0;
constexpr uint8_t LastLineDrawing = 0xDF;

}  // namespace

const TextColours TextPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void DrawTextPicture(const TextCells& cells, const TextColours& colours,
                     std::span<uint32_t, TextPictureWidth * TextPictureHeight> pixels) {
  for (int32_t row = 0; row < TextRows; ++row) {
    for (int32_t column = 0; column < TextColumns; ++column) {
      const TextCell cell = cells[row * TextColumns + column];
      const uint32_t foreground = colours[cell.attribute & 0x0F];
      // The shift binds tighter than the mask: attribute 0x1F gives foreground 15 on background 1.
      const uint32_t background = colours[cell.attribute >> 4 & 0x0F];
      const bool joins = cell.code >= FirstLineDrawing && cell.code <= LastLineDrawing;
      const ConsoleGlyph& glyph = ConsoleFont[cell.code];
      for (int32_t y = 0; y < CellHeight; ++y) {
        // Row 1, column 2, y 3 starts at (16 + 3) * 720 + 18 = 13698.
        uint32_t* const out =
            pixels.data() + (row * CellHeight + y) * TextPictureWidth + column * CellWidth;
        const uint8_t dots = glyph[y];
        for (int32_t x = 0; x < 8; ++x) {
          out[x] = (dots & (0x80 >> x)) != 0 ? foreground : background;
        }
        out[8] = joins && (dots & 1) != 0 ? foreground : background;
      }
    }
  }
}

}  // namespace platform
