// SPDX-License-Identifier: MIT
// A small model of a terminal screen for tests: it takes the escape sequences
// that the terminal backend writes and that tmux's capture-pane -e prints,
// and tells what each cell shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A cell colour: the terminal's default, an index of the 256-colour palette
// (0..15 the ANSI colours), or 24-bit.
struct ScreenColour {
  enum class Kind { Default, Indexed, Direct };
  Kind kind = Kind::Default;
  uint32_t value = 0;

  friend bool operator==(const ScreenColour&, const ScreenColour&) = default;
};

struct ScreenCell {
  std::string glyph = " ";
  ScreenColour foreground;
  ScreenColour background;
};

// Black as the backend draws it or as a terminal shows an untouched cell.
bool IsBlack(ScreenColour colour);

// A box of half-block pixels, edges included.
struct PixelBox {
  int left = 0;
  int right = -1;
  int top = 0;
  int bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

class AnsiScreen {
 public:
  AnsiScreen(int columns, int rows);

  // Applies bytes as a terminal would; a line feed also returns the carriage,
  // as capture-pane's line ends mean.
  void Feed(std::string_view bytes);

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  const ScreenCell& At(int column, int row) const;
  // The text of a row, trailing spaces dropped.
  std::string RowText(int row) const;
  // The colour of a half-block pixel: rows * 2 of them down, upper half first.
  ScreenColour Pixel(int x, int y) const;
  // The smallest box around the pixels that are not black (empty when all are).
  PixelBox LitPixels() const;
  // How many cells show an upper or a lower half block.
  int HalfBlockCells() const;

 private:
  void ControlSequence(std::string_view parameters, char final_byte);
  void SelectGraphics(const std::vector<int>& parameters);
  void Put(std::string glyph);

  int columns_;
  int rows_;
  std::vector<ScreenCell> cells_;
  int column_ = 0;
  int row_ = 0;
  ScreenColour foreground_;
  ScreenColour background_;
};

}  // namespace testing_support
