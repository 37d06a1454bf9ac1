// SPDX-License-Identifier: MIT
#include "support/ansi_screen.h"

#include <algorithm>
#include <cstdlib>

namespace testing_support {

namespace {

// Turns a byte stream of text and escape sequences into a grid of cells that tests can query. Feed
// splits the bytes: control sequences go through ControlSequence, which moves the cursor, erases
// cells or hands colour codes to SelectGraphics, and printable characters go to Put, which stores
// them with the current colours. Cursor and colours last from one Feed to the next, but a sequence
// or a multi-byte character must arrive whole within one call. The queries read only the stored
// cells.
std::vector<int> Numbers(std::string_view text) {
  // Starting with one zero keeps the result from being empty, so callers may read numbers[0]
  // unchecked. An omitted number reads as 0: "1;;5" gives 1, 0, 5.
  std::vector<int> numbers{0};
  for (const char c : text) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

// Judges by the lead byte alone: 0xE2, which starts the half blocks, gives 3. A stray continuation
// byte (0x80 to 0xBF) counts as a character of its own.
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) {
    return 4;
  }
  if (lead >= 0xE0) {
    return 3;
  }
  if (lead >= 0xC0) {
    return 2;
  }
  return 1;
}

}  // namespace

// A value of 0 covers both palette index 0 and 24-bit 0x000000. Index 16 is the black corner of
// the palette's colour cube.
bool IsBlack(ScreenColour colour) {
  return colour.kind == ScreenColour::Kind::Default || colour.value == 0 ||
         colour == ScreenColour{ScreenColour::Kind::Indexed, 16};
}

AnsiScreen::AnsiScreen(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<size_t>(columns * rows)) {}

// Cells lie row by row. Nothing checks the range here, so column and row must be inside the grid.
const ScreenCell& AnsiScreen::At(int column, int row) const {
  return cells_[static_cast<size_t>(row * columns_ + column)];
}

std::string AnsiScreen::RowText(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    text += At(column, row).glyph;
  }
  // For a row of spaces find_last_not_of gives npos, and npos + 1 wraps to 0, which makes the
  // result empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

ScreenColour AnsiScreen::Pixel(int x, int y) const {
  // Two pixels share a cell: y = 5 is the lower half of row 2.
  const ScreenCell& cell = At(x, y / 2);
  const bool upper = y % 2 == 0;
  if (cell.glyph == "\u2580") {
    return upper ? cell.foreground : cell.background;
  }
  if (cell.glyph == "\u2584") {
    return upper ? cell.background : cell.foreground;
  }
  if (cell.glyph == "\u2588") {
    return cell.foreground;
  }
  // Any other glyph, a letter as well as a space, counts as its background alone, so text does not
  // light pixels by its foreground.
  return cell.background;
}

PixelBox AnsiScreen::LitPixels() const {
  // The box starts inside out, so the first lit pixel sets all four edges. With none lit it stays
  // so, and on 80 columns Width() is then -80, not 0.
  PixelBox box{columns_, -1, rows_ * 2, -1};
  for (int y = 0; y < rows_ * 2; ++y) {
    for (int x = 0; x < columns_; ++x) {
      if (!IsBlack(Pixel(x, y))) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
    }
  }
  return box;
}

int AnsiScreen::HalfBlockCells() const {
  return static_cast<int>(std::count_if(cells_.begin(), cells_.end(), [](const ScreenCell& cell) {
    return cell.glyph == "\u2580" || cell.glyph == "\u2584";
  }));
}

void AnsiScreen::Put(std::string glyph) {
  if (row_ >= 0 && row_ < rows_ && column_ >= 0 && column_ < columns_) {
    cells_[static_cast<size_t>(row_ * columns_ + column_)] = {std::move(glyph), foreground_,
                                                              background_};
  }
  // The cursor stops just past the last column instead of wrapping, so the rest of a long line is
  // dropped until something moves the cursor back.
  column_ = std::min(column_ + 1, columns_);
}

void AnsiScreen::SelectGraphics(const std::vector<int>& parameters) {
  for (size_t i = 0; i < parameters.size(); ++i) {
    const int p = parameters[i];
    if (p == 0) {
      foreground_ = {};
      background_ = {};
    } else if (p >= 30 && p <= 37) {
      foreground_ = {ScreenColour::Kind::Indexed, static_cast<uint32_t>(p - 30)};
    } else if (p >= 90 && p <= 97) {
      // The bright colours follow the eight normal ones: 94 becomes index 12.
      foreground_ = {ScreenColour::Kind::Indexed, static_cast<uint32_t>(p - 90 + 8)};
    } else if (p >= 40 && p <= 47) {
      background_ = {ScreenColour::Kind::Indexed, static_cast<uint32_t>(p - 40)};
    } else if (p >= 100 && p <= 107) {
      background_ = {ScreenColour::Kind::Indexed, static_cast<uint32_t>(p - 100 + 8)};
    } else if (p == 39) {
      foreground_ = {};
    } else if (p == 49) {
      background_ = {};
    } else if ((p == 38 || p == 48) && i + 1 < parameters.size()) {
      ScreenColour colour;
      if (parameters[i + 1] == 5 && i + 2 < parameters.size()) {
        colour = {ScreenColour::Kind::Indexed, static_cast<uint32_t>(parameters[i + 2])};
        // Steps over the numbers used here; otherwise the 31 in "38;5;31" would next be read as a
        // colour code of its own.
        i += 2;
      } else if (parameters[i + 1] == 2 && i + 4 < parameters.size()) {
        // Packed as 0xRRGGBB: 255, 128, 0 becomes 0xFF8000.
        colour = {ScreenColour::Kind::Direct,
                  static_cast<uint32_t>(parameters[i + 2] << 16 | parameters[i + 3] << 8 |
                                        parameters[i + 4])};
        i += 4;
      }
      (p == 38 ? foreground_ : background_) = colour;
    }
  }
}

void AnsiScreen::ControlSequence(std::string_view parameters, char final_byte) {
  // Private modes, such as "?25l" to hide the cursor, change no cell.
  if (!parameters.empty() && parameters[0] == '?') {
    return;
  }
  const std::vector<int> numbers = Numbers(parameters);
  switch (final_byte) {
    case 'H':
      // Positions arrive counted from 1 and are kept from 0, with a missing or zero number taken
      // as 1: "5;10H" gives row 4, column 9, and a bare "H" the top left corner.
      row_ = std::max(numbers[0], 1) - 1;
      column_ = std::max(numbers.size() > 1 ? numbers[1] : 1, 1) - 1;
      break;
    case 'A':
      // Relative moves are not clamped, so the cursor may leave the grid; Put checks the position
      // before it writes.
      row_ -= std::max(numbers[0], 1);
      break;
    case 'B':
      row_ += std::max(numbers[0], 1);
      break;
    case 'C':
      column_ += std::max(numbers[0], 1);
      break;
    case 'D':
      column_ -= std::max(numbers[0], 1);
      break;
    case 'G':
      column_ = std::max(numbers[0], 1) - 1;
      break;
    case 'd':
      row_ = std::max(numbers[0], 1) - 1;
      break;
    case 'J': {
      // 0: from the cursor to the end of the screen; 2: all of it.
      const int from = numbers[0] == 2 ? 0 : std::max(row_ * columns_ + column_, 0);
      if (numbers[0] == 0 || numbers[0] == 2) {
        for (size_t at = static_cast<size_t>(from); at < cells_.size(); ++at) {
          // Erased cells take the current colours, so a clear after a background colour paints the
          // screen with it. The cursor stays where it is.
          cells_[at] = {" ", foreground_, background_};
        }
      }
      break;
    }
    case 'm':
      SelectGraphics(numbers);
      break;
    default:
      break;
  }
}

void AnsiScreen::Feed(std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == 0x1B && at + 1 < bytes.size() && bytes[at + 1] == '[') {
      size_t end = at + 2;
      // Parameter bytes lie below 0x40, and the first byte from 0x40 to 0x7E ends the sequence: in
      // "1;31m" that is the m.
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) {
        ++end;
      }
      if (end == bytes.size()) {
        return;
      }
      ControlSequence(bytes.substr(at + 2, end - at - 2), bytes[end]);
      at = end + 1;
    } else if (byte == '\n') {
      ++row_;
      column_ = 0;
      ++at;
    } else if (byte == '\r') {
      column_ = 0;
      ++at;
    } else if (byte < 0x20) {
      // Other control bytes, such as a tab or a bell, are dropped without moving the cursor.
      ++at;
    } else {
      const size_t length = std::min(Utf8Length(byte), bytes.size() - at);
      Put(std::string(bytes.substr(at, length)));
      at += length;
    }
  }
}

}  // namespace testing_support
