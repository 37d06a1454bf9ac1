/*
 * Turns 320 x 200 indexed frames into terminal escape sequences, showing two picture pixels in
 * each character cell by means of half-block glyphs. Resize fixes the layout and asks for a clear;
 * Render scales a frame to that layout and writes just the cells that differ from those last
 * drawn. The cursor position and the two current colours are remembered between calls to leave out
 * needless sequences, so the output must reach the terminal complete and in order.
 */
#include "platform/cell_renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

constexpr int32_t SourceWidth = 320;
constexpr int32_t SourceHeight = 200;

constexpr std::string_view UpperHalf = "\u2580";
constexpr std::string_view LowerHalf = "\u2584";
constexpr std::string_view FullBlock = "\u2588";

// The levels of the 6 x 6 x 6 colour cube of the 256-colour palette (16..231).
constexpr std::array<int, 6> CubeLevels = {0, 95, 135, 175, 215, 255};
constexpr uint32_t CubeBlack = 16;
constexpr uint32_t FirstGrey = 232;
constexpr int GreySteps = 24;

void AppendNumber(int32_t value, std::string& out) {
  // The longest int32_t, -2147483648, takes 11 characters, so the conversion cannot run out of
  // room.
  std::array<char, 12> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

int Red(uint32_t rgb) {
  return static_cast<int>((rgb >> 16) & 0xFF);
}
int Green(uint32_t rgb) {
  return static_cast<int>((rgb >> 8) & 0xFF);
}
int Blue(uint32_t rgb) {
  return static_cast<int>(rgb & 0xFF);
}

// The limits lie midway between cube levels. From 115 up the levels are 40 apart, so 154 gives
// step 2 (135) and 155 gives step 3 (175); 255 gives 5, the last index.
int NearestCubeStep(int level) {
  if (level < 48) {
    return 0;
  }
  if (level < 115) {
    return 1;
  }
  return (level - 35) / 40;
}

int SquaredDistance(int r, int g, int b, int to_r, int to_g, int to_b) {
  return (r - to_r) * (r - to_r) + (g - to_g) * (g - to_g) + (b - to_b) * (b - to_b);
}

// The nearest of the cube's colours and the grey ramp's (232..255).
uint32_t NearestPaletteIndex(int r, int g, int b) {
  const int cube_r = NearestCubeStep(r);
  const int cube_g = NearestCubeStep(g);
  const int cube_b = NearestCubeStep(b);
  const int cube_distance =
      SquaredDistance(r, g, b, CubeLevels[cube_r], CubeLevels[cube_g], CubeLevels[cube_b]);
  // The ramp runs from 8 to 238 in tens, and the clamp holds very dark and very bright averages at
  // its ends. An average of 128 gives step 12, which is grey 128 and index 244.
  const int grey_step = std::clamp(((r + g + b) / 3 - 3) / 10, 0, GreySteps - 1);
  const int grey = 8 + 10 * grey_step;
  const int grey_distance = SquaredDistance(r, g, b, grey, grey, grey);
  // On a tie the cube wins.
  if (grey_distance < cube_distance) {
    return FirstGrey + static_cast<uint32_t>(grey_step);
  }
  return CubeBlack + static_cast<uint32_t>(36 * cube_r + 6 * cube_g + cube_b);
}

// n + 1 band edges over size source pixels, rounded from the centre outwards
// so that band i and band n - 1 - i are mirror images.
std::vector<int32_t> SymmetricBounds(int32_t n, int32_t size) {
  std::vector<int32_t> bounds(static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i <= n / 2; ++i) {
    // Rounds i * size / n to the nearest pixel; n must not be 0. Three bands over 320 get the
    // edges 0, 107, 213, 320, so the widths are 107, 106, 107.
    const int32_t edge = (2 * i * size + n) / (2 * n);
    bounds[static_cast<size_t>(i)] = edge;
    bounds[static_cast<size_t>(n - i)] = size - edge;
  }
  return bounds;
}

// The source pixels of band i; an empty band (more cells than pixels) takes
// the pixel beside its edge, on the side that keeps the bands mirrored.
std::pair<int32_t, int32_t> Band(const std::vector<int32_t>& bounds, int32_t i) {
  const int32_t n = static_cast<int32_t>(bounds.size()) - 1;
  const int32_t low = bounds[static_cast<size_t>(i)];
  const int32_t high = bounds[static_cast<size_t>(i) + 1];
  if (high > low) {
    return {low, high};
  }
  // With 640 bands over 320 pixels, band 1 has both edges at 1 and takes pixel 1, while its
  // mirror, band 638, has both at 319 and takes pixel 318. No band comes back empty, so Scale
  // never divides by zero.
  return i < n / 2 ? std::pair{low, low + 1} : std::pair{low - 1, low};
}

}  // namespace

void CellRenderer::Resize(int32_t columns, int32_t rows) {
  columns_ = std::max(columns, 0);
  rows_ = std::max(rows, 0);
  const int32_t pixel_rows = 2 * rows_;
  // Fits a 4:3 picture, counting a cell as one pixel wide and two high. 80 x 25 cells offer 50
  // pixel rows, so height is 50, width 201 / 3 = 67 and the left margin 6.
  const int32_t height = std::min(pixel_rows, (3 * columns_ + 2) / 4);
  const int32_t width = std::min(columns_, (4 * height + 1) / 3);
  picture_left_ = (columns_ - width) / 2;
  const int32_t top_pixel = (pixel_rows - height) / 2;
  first_row_ = top_pixel / 2;
  // An odd top margin starts the picture in the lower half of a cell. 40 x 24 cells give height 30
  // and margin 9: first row 4, top_ 1, and 16 cell rows.
  top_ = top_pixel % 2;
  cell_rows_ = height > 0 ? (top_ + height + 1) / 2 : 0;
  // A single bound stands for no bands, which Render sees as width 0 and draws nothing.
  column_bounds_ = width > 0 ? SymmetricBounds(width, SourceWidth) : std::vector<int32_t>{0};
  row_bounds_ = height > 0 ? SymmetricBounds(height, SourceHeight) : std::vector<int32_t>{0};
  const Colour black = depth_ == ColourDepth::Direct ? 0 : CubeBlack;
  // Scale writes just the picture's own rows, so a spare half row at the top or bottom keeps this
  // black.
  scaled_.assign(static_cast<size_t>(width) * static_cast<size_t>(cell_rows_) * 2, black);
  shown_.assign(static_cast<size_t>(width) * static_cast<size_t>(cell_rows_), Cell{});
  clear_ = true;
}

void CellRenderer::Scale(const Frame& frame) {
  std::array<uint32_t, 256> rgb{};
  // Converts the 256 colours once per frame rather than once per pixel.
  for (size_t index = 0; index < rgb.size(); ++index) {
    rgb[index] = (uint32_t{EightBitLevel(frame.colours[3 * index])} << 16) |
                 (uint32_t{EightBitLevel(frame.colours[3 * index + 1])} << 8) |
                 EightBitLevel(frame.colours[3 * index + 2]);
  }
  const int32_t width = static_cast<int32_t>(column_bounds_.size()) - 1;
  const int32_t height = static_cast<int32_t>(row_bounds_.size()) - 1;
  for (int32_t y = 0; y < height; ++y) {
    const auto [row_low, row_high] = Band(row_bounds_, y);
    Colour* const out = &scaled_[static_cast<size_t>((top_ + y) * width)];
    for (int32_t x = 0; x < width; ++x) {
      const auto [column_low, column_high] = Band(column_bounds_, x);
      int32_t r = 0;
      int32_t g = 0;
      int32_t b = 0;
      for (int32_t row = row_low; row < row_high; ++row) {
        const uint8_t* const source = &frame.pixels[static_cast<size_t>(row * SourceWidth)];
        for (int32_t column = column_low; column < column_high; ++column) {
          const uint32_t colour = rgb[source[column]];
          r += Red(colour);
          g += Green(colour);
          b += Blue(colour);
        }
      }
      const int32_t count = (row_high - row_low) * (column_high - column_low);
      // Adding half the count rounds the mean to the nearest level: a sum of 10 over 4 pixels
      // gives 12 / 4 = 3. Even a sum over the whole frame, 64000 * 255, fits in 32 bits.
      r = (r + count / 2) / count;
      g = (g + count / 2) / count;
      b = (b + count / 2) / count;
      out[x] = depth_ == ColourDepth::Direct ? static_cast<Colour>((r << 16) | (g << 8) | b)
                                             : NearestPaletteIndex(r, g, b);
    }
  }
}

bool CellRenderer::Differs(Colour shown, Colour wanted) const {
  // Palette indices are not intensities, so their distance means nothing and they must match
  // exactly. Unknown is no colour to measure from either.
  if (shown == Unknown || depth_ == ColourDepth::Palette256) {
    return shown != wanted;
  }
  return std::abs(Red(shown) - Red(wanted)) > ColourToleranceLevels ||
         std::abs(Green(shown) - Green(wanted)) > ColourToleranceLevels ||
         std::abs(Blue(shown) - Blue(wanted)) > ColourToleranceLevels;
}

void CellRenderer::MoveTo(int32_t row, int32_t column, std::string& out) {
  if (row == cursor_row_ && column == cursor_column_) {
    return;
  }
  // A move right within the row needs just a column count. Other moves use absolute positions,
  // which count from 1: row 4, column 6 becomes 5;7.
  if (row == cursor_row_ && column > cursor_column_) {
    out += "\x1b[";
    AppendNumber(column - cursor_column_, out);
    out += 'C';
  } else {
    out += "\x1b[";
    AppendNumber(row + 1, out);
    out += ';';
    AppendNumber(column + 1, out);
    out += 'H';
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

void CellRenderer::AppendColour(bool foreground, Colour colour, std::string& out) const {
  out += foreground ? "38;" : "48;";
  if (depth_ == ColourDepth::Palette256) {
    out += "5;";
    AppendNumber(static_cast<int32_t>(colour), out);
    return;
  }
  out += "2;";
  AppendNumber(Red(colour), out);
  out += ';';
  AppendNumber(Green(colour), out);
  out += ';';
  AppendNumber(Blue(colour), out);
}

// Both changes share one sequence, joined by a semicolon. A caller that passes the current value
// for one colour leaves that colour alone.
void CellRenderer::SetColours(Colour foreground, Colour background, std::string& out) {
  const bool new_foreground = foreground != foreground_;
  const bool new_background = background != background_;
  if (!new_foreground && !new_background) {
    return;
  }
  out += "\x1b[";
  if (new_foreground) {
    AppendColour(true, foreground, out);
  }
  if (new_foreground && new_background) {
    out += ';';
  }
  if (new_background) {
    AppendColour(false, background, out);
  }
  out += 'm';
  foreground_ = foreground;
  background_ = background;
}

void CellRenderer::DrawCell(int32_t row, int32_t column, Cell cell, std::string& out) {
  MoveTo(row, column, out);
  // Of the glyphs that show the cell, the one that needs the fewest colour changes.
  if (cell.upper == cell.lower) {
    // A solid cell needs just one colour. A full block uses a foreground that is already right;
    // otherwise a space shows the background, and the foreground is left as it was.
    if (foreground_ == cell.upper && background_ != cell.upper) {
      out += FullBlock;
    } else {
      SetColours(foreground_, cell.upper, out);
      out += ' ';
    }
  } else if ((foreground_ == cell.lower || background_ == cell.upper) &&
             foreground_ != cell.upper && background_ != cell.lower) {
    SetColours(cell.lower, cell.upper, out);
    out += LowerHalf;
  } else {
    SetColours(cell.upper, cell.lower, out);
    out += UpperHalf;
  }
  ++cursor_column_;
  // After the last column terminals may hold the cursor or wrap it, so its position is forgotten
  // and the next move is absolute.
  if (cursor_column_ >= columns_) {
    cursor_row_ = -1;
    cursor_column_ = -1;
  }
}

void CellRenderer::Render(const Frame& frame, std::string& out) {
  const int32_t width = static_cast<int32_t>(column_bounds_.size()) - 1;
  // Returning here leaves clear_ set, so the clear is still due at the first frame that can be
  // drawn.
  if (width <= 0 || cell_rows_ <= 0) {
    return;
  }
  Scale(frame);
  if (clear_) {
    // The reset makes the remembered colours invalid, hence Unknown. The black background must
    // come before the erase, because many terminals erase with the current background.
    out += "\x1b[0m";
    foreground_ = Unknown;
    background_ = Unknown;
    SetColours(Unknown, depth_ == ColourDepth::Direct ? 0 : CubeBlack, out);
    out += "\x1b[2J";
    cursor_row_ = -1;
    cursor_column_ = -1;
    clear_ = false;
  }
  for (int32_t row = 0; row < cell_rows_; ++row) {
    // Each cell row takes two consecutive rows of scaled_, the upper half first.
    const Colour* const upper = &scaled_[static_cast<size_t>(2 * row * width)];
    const Colour* const lower = upper + width;
    Cell* const shown = &shown_[static_cast<size_t>(row * width)];
    for (int32_t column = 0; column < width; ++column) {
      const Cell wanted{upper[column], lower[column]};
      if (Differs(shown[column].upper, wanted.upper) ||
          Differs(shown[column].lower, wanted.lower)) {
        DrawCell(first_row_ + row, picture_left_ + column, wanted, out);
        // Recorded just when drawn, so that Differs compares with what is on screen. Recording
        // skipped cells too would let a slow fade pass unseen, each step staying within the
        // tolerance.
        shown[column] = wanted;
      }
    }
  }
}

}  // namespace platform
