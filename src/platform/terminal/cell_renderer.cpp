// SPDX-License-Identifier: MIT
#include "platform/terminal/cell_renderer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_escapes.h"

namespace platform {

namespace {

constexpr int32_t SourceWidth = FrameWidth;
constexpr int32_t SourceHeight = FrameHeight;
// A picture wider than the source adds no detail, only memory and bytes: on a
// larger terminal it stays this wide, letterboxed, whatever size is reported.
constexpr int32_t MaxPictureWidth = SourceWidth;
// Its cells at the tallest shape, 4:3, number at most this many.
static_assert(MaxPictureWidth * (MaxPictureWidth * 3 / 4 / 2 + 1) <= 1 << 16);

// Up to this many cells of one group go nearest first.
constexpr size_t NearestFirstCells = 4;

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
  return (uint64_t{low} << ColourBits) | high;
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

// Of a number below 100000: terminal sizes, colour levels, palette indices.
int32_t Digits(int32_t value) {
  return value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : value < 10000 ? 4 : 5;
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
// each relative or absolute; a step or two to the left as backspaces.
void CellRenderer::AppendMove(int32_t row, int32_t column, std::string& out) const {
  if (row == cursor_row_ && column == cursor_column_) {
    return;
  }
  const int32_t absolute =
      column == 0 ? StepLength(row + 1) : 4 + Digits(row + 1) + Digits(column + 1);
  if (cursor_row_ < 0 || cursor_column_ < 0) {
    AppendMoveTo(row, column, out);
    return;
  }
  const int32_t down = row - cursor_row_;
  const int32_t across = column - cursor_column_;
  const int32_t relative_down = down == 0 ? 0 : StepLength(std::abs(down));
  const int32_t to_row = down == 0 ? 0 : StepLength(row + 1);
  int32_t relative_across = across == 0 ? 0 : StepLength(std::abs(across));
  const bool backspaces = across < 0 && -across < relative_across;
  if (backspaces) {
    relative_across = -across;
  }
  const int32_t to_column = across == 0 ? 0 : StepLength(column + 1);
  const int32_t steps = std::min(relative_down, to_row) + std::min(relative_across, to_column);
  if (absolute <= steps) {
    AppendMoveTo(row, column, out);
    return;
  }
  if (down != 0 && relative_down <= to_row) {
    AppendStep(std::abs(down), down > 0 ? 'B' : 'A', out);
  } else if (down != 0) {
    AppendStep(row + 1, 'd', out);
  }
  if (across != 0 && relative_across <= to_column) {
    if (backspaces) {
      out.append(static_cast<size_t>(-across), '\b');
    } else {
      AppendStep(std::abs(across), across > 0 ? 'C' : 'D', out);
    }
  } else if (across != 0) {
    AppendStep(column + 1, 'G', out);
  }
}

void CellRenderer::MoveTo(int32_t row, int32_t column, std::string& out) {
  AppendMove(row, column, out);
  cursor_row_ = row;
  cursor_column_ = column;
}

// The length of what AppendMove writes, without writing it.
int32_t CellRenderer::MoveBytes(int32_t row, int32_t column) const {
  if (row == cursor_row_ && column == cursor_column_) {
    return 0;
  }
  const int32_t absolute =
      column == 0 ? StepLength(row + 1) : 4 + Digits(row + 1) + Digits(column + 1);
  if (cursor_row_ < 0 || cursor_column_ < 0) {
    return 4 + Digits(row + 1) + Digits(column + 1);
  }
  const int32_t down = row - cursor_row_;
  const int32_t across = column - cursor_column_;
  const int32_t vertical =
      down == 0 ? 0 : std::min(StepLength(std::abs(down)), StepLength(row + 1));
  int32_t horizontal =
      across == 0 ? 0 : std::min(StepLength(std::abs(across)), StepLength(column + 1));
  if (across < 0) {
    horizontal = std::min(horizontal, -across);
  }
  return std::min(absolute, vertical + horizontal);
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

void CellRenderer::AppendColours(Colour foreground, Colour background, std::string& out) const {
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
}

int32_t CellRenderer::ColourBytes(Colour colour) const {
  if (depth_ == ColourDepth::Palette256) {
    return 5 + Digits(static_cast<int32_t>(colour));
  }
  return 7 + Digits(Red(colour)) + Digits(Green(colour)) + Digits(Blue(colour));
}

int32_t CellRenderer::ColoursBytes(Colour foreground, Colour background) const {
  const bool new_foreground = foreground != foreground_;
  const bool new_background = background != background_;
  if (!new_foreground && !new_background) {
    return 0;
  }
  return 3 + (new_foreground ? ColourBytes(foreground) : 0) +
         (new_background ? ColourBytes(background) : 0) +
         (new_foreground && new_background ? 1 : 0);
}

void CellRenderer::SetColours(Colour foreground, Colour background, std::string& out) {
  AppendColours(foreground, background, out);
  foreground_ = foreground;
  background_ = background;
}

// Of the glyphs that show the cell, the one that needs the fewest colour changes.
CellRenderer::Drawing CellRenderer::DrawingOf(Cell cell) const {
  if (cell.upper == cell.lower) {
    if (foreground_ == cell.upper && background_ != cell.upper) {
      return {foreground_, background_, FullBlock};
    }
    return {foreground_, cell.upper, " "};
  }
  if ((foreground_ == cell.lower || background_ == cell.upper) && foreground_ != cell.upper &&
      background_ != cell.lower) {
    return {cell.lower, cell.upper, LowerHalf};
  }
  return {cell.upper, cell.lower, UpperHalf};
}

void CellRenderer::DrawCell(const Change& change, std::string& out) {
  MoveTo(change.row, change.column, out);
  const Drawing drawing = DrawingOf(change.cell);
  SetColours(drawing.foreground, drawing.background, out);
  out += drawing.glyph;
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
  DrawChanges(out);
}

namespace {

// The first place from `at` on still in use, in a list where each place let
// go points past itself.
size_t NextInUse(std::vector<uint32_t>& next, size_t at) {
  while (next[at] != at) {
    next[at] = next[next[at]];
    at = next[at];
  }
  return at;
}

}  // namespace

// Cells of the same two colours one after another, in either order of the
// two: a colour change costs several cursor moves, and the picture has many
// cells alike (its four mirrored quarters, its segments). After each such
// group comes one that shares a colour with it where there is one, so that
// only the other colour changes: most colours of a frame are in two groups or
// more, the edges of a segment and the cells beside them.
void CellRenderer::DrawChanges(std::string& out) {
  // By colours, then in their order on the screen: the key above the place.
  sort_keys_.resize(changed_.size());
  for (size_t i = 0; i < changed_.size(); ++i) {
    sort_keys_[i] = ColourKey(changed_[i].cell) << PlaceBits | i;
  }
  std::sort(sort_keys_.begin(), sort_keys_.end());
  sorted_.resize(changed_.size());
  for (size_t i = 0; i < changed_.size(); ++i) {
    sorted_[i] = changed_[sort_keys_[i] & ((uint64_t{1} << PlaceBits) - 1)];
  }
  changed_.swap(sorted_);
  groups_.clear();
  by_colour_.clear();
  for (size_t i = 0; i < changed_.size(); ++i) {
    const Cell cell = changed_[i].cell;
    if (i == 0 || ColourKey(cell) != ColourKey(changed_[i - 1].cell)) {
      const auto group = static_cast<uint32_t>(groups_.size());
      groups_.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(i)});
      by_colour_.push_back(uint64_t{cell.upper} << 32 | group);
      if (cell.lower != cell.upper) {
        by_colour_.push_back(uint64_t{cell.lower} << 32 | group);
      }
    }
    ++groups_.back().end;
  }
  std::sort(by_colour_.begin(), by_colour_.end());
  next_by_colour_.resize(by_colour_.size() + 1);
  for (size_t i = 0; i < next_by_colour_.size(); ++i) {
    next_by_colour_[i] = static_cast<uint32_t>(i);
  }
  for (size_t i = 0; i < by_colour_.size(); ++i) {
    Group& group = groups_[static_cast<uint32_t>(by_colour_[i])];
    group.places[group.place_count++] = static_cast<uint32_t>(i);
  }
  // A group not drawn yet that holds colour, or none.
  const auto with_colour = [&](Colour colour) -> size_t {
    const auto found =
        std::lower_bound(by_colour_.begin(), by_colour_.end(), uint64_t{colour} << 32);
    const size_t place =
        NextInUse(next_by_colour_, static_cast<size_t>(found - by_colour_.begin()));
    return place < by_colour_.size() && by_colour_[place] >> 32 == colour
               ? static_cast<uint32_t>(by_colour_[place])
               : groups_.size();
  };
  // What a group's first cell costs from the cursor and colours as they are.
  const auto first_bytes = [&](size_t group) {
    const Change& first = changed_[groups_[group].begin];
    const Drawing drawing = DrawingOf(first.cell);
    return MoveBytes(first.row, first.column) +
           ColoursBytes(drawing.foreground, drawing.background);
  };
  size_t next_in_order = 0;
  for (size_t drawn = 0; drawn < groups_.size(); ++drawn) {
    while (groups_[next_in_order].drawn) {
      ++next_in_order;
    }
    size_t group = next_in_order;
    int32_t bytes = first_bytes(group);
    for (const Colour colour : {foreground_, background_}) {
      const size_t alike = with_colour(colour);
      if (alike != groups_.size() && alike != group) {
        const int32_t alike_bytes = first_bytes(alike);
        if (alike_bytes < bytes) {
          group = alike;
          bytes = alike_bytes;
        }
      }
    }
    Group& chosen = groups_[group];
    chosen.drawn = true;
    for (uint32_t i = 0; i < chosen.place_count; ++i) {
      next_by_colour_[chosen.places[i]] = chosen.places[i] + 1;
    }
    // A few cells, the mirrored copies of one, each after the one the
    // cursor reaches in the fewest bytes; many, in their order on the screen.
    const auto cells = std::span(changed_).subspan(chosen.begin, chosen.end - chosen.begin);
    if (cells.size() > NearestFirstCells) {
      for (const Change& change : cells) {
        DrawCell(change, out);
      }
      continue;
    }
    for (size_t left = cells.size(); left > 0; --left) {
      size_t nearest = 0;
      int32_t nearest_bytes = std::numeric_limits<int32_t>::max();
      for (size_t i = 0; i < left; ++i) {
        const int32_t bytes = MoveBytes(cells[i].row, cells[i].column);
        if (bytes < nearest_bytes) {
          nearest = i;
          nearest_bytes = bytes;
        }
      }
      DrawCell(cells[nearest], out);
      std::swap(cells[nearest], cells[left - 1]);
    }
  }
}

}  // namespace platform
