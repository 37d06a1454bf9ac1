// SPDX-License-Identifier: MIT
#include "platform/terminal/cell_renderer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/terminal/terminal_escapes.h"

namespace platform {

namespace {

constexpr int32_t SourceWidth = FrameWidth;
constexpr int32_t SourceHeight = FrameHeight;
// A picture wider than the source adds no detail, only memory and bytes: on a
// larger terminal it stays this wide, letterboxed, whatever size is reported.
constexpr int32_t MaxPictureWidth = SourceWidth;

constexpr std::string_view UpperHalf = "\u2580";
constexpr std::string_view LowerHalf = "\u2584";
constexpr std::string_view FullBlock = "\u2588";

int Red(uint32_t rgb) {
  return static_cast<int>((rgb >> 16) & 0xFF);
}
int Green(uint32_t rgb) {
  return static_cast<int>((rgb >> 8) & 0xFF);
}
int Blue(uint32_t rgb) {
  return static_cast<int>(rgb & 0xFF);
}

// Three eight-bit channels side by side with room for their sums: a band of
// up to 8224 pixels adds up in one 64-bit word.
constexpr int ChannelShift = 21;
constexpr uint64_t ChannelMask = (uint64_t{1} << ChannelShift) - 1;

uint64_t Packed(uint8_t r, uint8_t g, uint8_t b) {
  return uint64_t{r} | (uint64_t{g} << ChannelShift) | (uint64_t{b} << (2 * ChannelShift));
}

int32_t Channel(uint64_t sum, int channel, int32_t count) {
  const auto total = static_cast<int32_t>((sum >> (channel * ChannelShift)) & ChannelMask);
  return (total + count / 2) / count;
}

}  // namespace

// n bands over size source pixels, their edges rounded from the centre
// outwards so that band i and band n - 1 - i are mirror images. An empty band
// (more picture pixels than source pixels) takes the pixel beside its edge, on
// the side that keeps the mirroring.
std::vector<CellRenderer::Band> CellRenderer::SymmetricBands(int32_t n, int32_t size) {
  if (n <= 0) {
    return {};
  }
  std::vector<int32_t> edges(static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i <= n / 2; ++i) {
    const int32_t edge = (2 * i * size + n) / (2 * n);
    edges[static_cast<size_t>(i)] = edge;
    edges[static_cast<size_t>(n - i)] = size - edge;
  }
  std::vector<Band> bands(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t first = edges[static_cast<size_t>(i)];
    const int32_t last = edges[static_cast<size_t>(i) + 1];
    if (last > first) {
      bands[static_cast<size_t>(i)] = {first, last};
    } else if (i < n / 2) {
      bands[static_cast<size_t>(i)] = {first, first + 1};
    } else {
      bands[static_cast<size_t>(i)] = {first - 1, first};
    }
  }
  return bands;
}

CellRenderer::CellRenderer(ColourDepth depth, PictureShape shape) : depth_(depth), shape_(shape) {
  if (depth_ == ColourDepth::Palette256) {
    quantiser_.emplace();
  }
}

void CellRenderer::Resize(int32_t columns, int32_t rows) {
  columns_ = std::max(columns, 0);
  rows_ = std::max(rows, 0);
  const int32_t pixel_rows = 2 * rows_;
  // Rounded to the nearest pixel, in the shape's proportions.
  const auto [across, down] = shape_.Proportions();
  const auto in_proportion = [](int32_t length, int32_t to, int32_t from) {
    return (to * length + from / 2) / from;
  };
  height_ = std::min({pixel_rows, in_proportion(columns_, down, across),
                      in_proportion(MaxPictureWidth, down, across)});
  width_ = std::min(columns_, in_proportion(height_, across, down));
  picture_left_ = (columns_ - width_) / 2;
  const int32_t top_pixel = (pixel_rows - height_) / 2;
  first_row_ = top_pixel / 2;
  top_ = top_pixel % 2;
  cell_rows_ = height_ > 0 ? (top_ + height_ + 1) / 2 : 0;
  column_bands_ = SymmetricBands(width_, SourceWidth);
  row_bands_ = SymmetricBands(height_, SourceHeight);
  column_sums_.assign(SourceWidth, 0);
  const Colour black = depth_ == ColourDepth::Direct ? 0 : PaletteQuantiser::Black;
  scaled_.assign(static_cast<size_t>(width_) * static_cast<size_t>(cell_rows_) * 2, black);
  shown_.assign(static_cast<size_t>(width_) * static_cast<size_t>(cell_rows_), Cell{});
  clear_ = true;
  next_row_ = 0;
}

void CellRenderer::Scale(const Frame& frame) {
  std::array<uint64_t, FrameColours> packed{};
  for (size_t index = 0; index < packed.size(); ++index) {
    const EightBitRgb colour = EightBitColour(frame.colours, index);
    packed[index] = Packed(colour.red, colour.green, colour.blue);
  }
  for (int32_t y = 0; y < height_; ++y) {
    const Band rows = row_bands_[static_cast<size_t>(y)];
    std::fill(column_sums_.begin(), column_sums_.end(), 0);
    for (int32_t row = rows.first; row < rows.last; ++row) {
      const auto source = frame.pixels.subspan(static_cast<size_t>(row * SourceWidth), SourceWidth);
      for (size_t column = 0; column < SourceWidth; ++column) {
        column_sums_[column] += packed[source[column]];
      }
    }
    Colour* const out = &scaled_[static_cast<size_t>((top_ + y) * width_)];
    for (int32_t x = 0; x < width_; ++x) {
      const Band columns = column_bands_[static_cast<size_t>(x)];
      uint64_t sum = 0;
      for (int32_t column = columns.first; column < columns.last; ++column) {
        sum += column_sums_[static_cast<size_t>(column)];
      }
      const int32_t count = (rows.last - rows.first) * (columns.last - columns.first);
      const int32_t r = Channel(sum, 0, count);
      const int32_t g = Channel(sum, 1, count);
      const int32_t b = Channel(sum, 2, count);
      out[x] = depth_ == ColourDepth::Direct ? static_cast<Colour>((r << 16) | (g << 8) | b)
                                             : quantiser_->Nearest(r, g, b);
    }
  }
}

uint64_t CellRenderer::ColourKey(Cell cell) {
  const Colour low = std::min(cell.upper, cell.lower);
  const Colour high = std::max(cell.upper, cell.lower);
  return (uint64_t{low} << 32) | high;
}

int64_t CellRenderer::MostCellBytes() const {
  // A cursor move, both colours and a glyph.
  return depth_ == ColourDepth::Direct ? 52 : 32;
}

bool CellRenderer::Differs(Colour shown, Colour wanted) const {
  if (shown == Unknown || depth_ == ColourDepth::Palette256) {
    return shown != wanted;
  }
  return std::abs(Red(shown) - Red(wanted)) > ColourToleranceLevels ||
         std::abs(Green(shown) - Green(wanted)) > ColourToleranceLevels ||
         std::abs(Blue(shown) - Blue(wanted)) > ColourToleranceLevels;
}

namespace {

int32_t Digits(int32_t value) {
  int32_t digits = 1;
  for (; value >= 10; value /= 10) {
    ++digits;
  }
  return digits;
}

// The length of CSI n final, where n = 1 is left out as the default.
int32_t StepLength(int32_t n) {
  return n == 1 ? 3 : 3 + Digits(n);
}

void AppendStep(int32_t n, char final_byte, std::string& out) {
  out += "\x1b[";
  if (n != 1) {
    AppendNumber(n, out);
  }
  out += final_byte;
}

}  // namespace

// The shortest of an absolute move, and a vertical and a horizontal step
// each relative or absolute.
void CellRenderer::MoveTo(int32_t row, int32_t column, std::string& out) {
  if (row == cursor_row_ && column == cursor_column_) {
    return;
  }
  const int32_t absolute =
      column == 0 ? StepLength(row + 1) : 4 + Digits(row + 1) + Digits(column + 1);
  if (cursor_row_ < 0 || cursor_column_ < 0) {
    AppendMoveTo(row, column, out);
  } else {
    const int32_t down = row - cursor_row_;
    const int32_t across = column - cursor_column_;
    const int32_t relative_down = down == 0 ? 0 : StepLength(std::abs(down));
    const int32_t to_row = down == 0 ? 0 : StepLength(row + 1);
    const int32_t relative_across = across == 0 ? 0 : StepLength(std::abs(across));
    const int32_t to_column = across == 0 ? 0 : StepLength(column + 1);
    const int32_t steps = std::min(relative_down, to_row) + std::min(relative_across, to_column);
    if (absolute <= steps) {
      AppendMoveTo(row, column, out);
    } else {
      if (down != 0 && relative_down <= to_row) {
        AppendStep(std::abs(down), down > 0 ? 'B' : 'A', out);
      } else if (down != 0) {
        AppendStep(row + 1, 'd', out);
      }
      if (across != 0 && relative_across <= to_column) {
        AppendStep(std::abs(across), across > 0 ? 'C' : 'D', out);
      } else if (across != 0) {
        AppendStep(column + 1, 'G', out);
      }
    }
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
  if (cursor_column_ >= columns_) {
    cursor_row_ = -1;
    cursor_column_ = -1;
  }
}

void CellRenderer::Render(const Frame& frame, std::string& out) {
  const int32_t width = width_;
  if (width <= 0 || cell_rows_ <= 0) {
    return;
  }
  Scale(frame);
  if (clear_) {
    out += "\x1b[0m";
    foreground_ = Unknown;
    background_ = Unknown;
    SetColours(Unknown, depth_ == ColourDepth::Direct ? 0 : PaletteQuantiser::Black, out);
    out += "\x1b[2J";
    cursor_row_ = -1;
    cursor_column_ = -1;
    clear_ = false;
  }
  // The changed cells, a frame cut short going on where it stopped so that
  // every row has its turn.
  changed_.clear();
  int64_t estimate_bytes = 0;
  for (int32_t step = 0; step < cell_rows_; ++step) {
    const int32_t row = (next_row_ + step) % cell_rows_;
    const Colour* const upper = &scaled_[static_cast<size_t>(2 * row * width)];
    const Colour* const lower = upper + width;
    Cell* const shown = &shown_[static_cast<size_t>(row * width)];
    for (int32_t column = 0; column < width; ++column) {
      const Cell wanted{upper[column], lower[column]};
      if (Differs(shown[column].upper, wanted.upper) ||
          Differs(shown[column].lower, wanted.lower)) {
        changed_.push_back({first_row_ + row, picture_left_ + column, wanted});
        shown[column] = wanted;
      }
    }
    estimate_bytes = static_cast<int64_t>(changed_.size()) * MostCellBytes();
    if (static_cast<uint64_t>(estimate_bytes) >= max_bytes_) {
      next_row_ = (row + 1) % cell_rows_;
      break;
    }
  }
  // Cells of the same two colours one after another, in either order of the
  // two: a colour change costs several cursor moves, and the picture has
  // many cells alike (its four mirrored quarters, its segments).
  std::stable_sort(changed_.begin(), changed_.end(), [](const Change& a, const Change& b) {
    return ColourKey(a.cell) < ColourKey(b.cell);
  });
  for (const Change& change : changed_) {
    DrawCell(change.row, change.column, change.cell, out);
  }
}

}  // namespace platform
