// SPDX-License-Identifier: MIT
// The emulated display as terminal character cells.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/frame.h"
#include "platform/picture/picture_shape.h"
#include "platform/terminal/palette_quantiser.h"
#include "platform/terminal/picture_renderer.h"

namespace platform {

enum class ColourDepth { Direct, Palette256 };

// Draws frames with half blocks, two pixels to a cell, the 320 x 200 picture
// scaled to the terminal in its shape's proportions and centred, at most 320
// cells wide. Each cell's pixels are the
// average of the source pixels they cover, over bands laid out symmetrically
// about the centre. It remembers what the screen shows and writes only the
// cells that changed visibly: in direct colour a small drift is let stand, so
// that a slowly turning palette does not resend the whole screen every frame.
// The cells of a frame go out grouped by their colours, with the shortest
// cursor move between them, since a colour costs more than a move.
class CellRenderer final : public PictureRenderer {
 public:
  // A channel may be off by this many eight-bit levels before the cell is resent.
  static constexpr int ColourToleranceLevels = 6;

  explicit CellRenderer(ColourDepth depth, PictureShape shape = {});

  // A new terminal size in cells: the next frame clears the screen and draws every cell.
  void Resize(int32_t columns, int32_t rows);
  void Fit(const TextArea& area) override { Resize(area.columns, area.rows); }
  // Appends to out the bytes that bring the screen from what it shows to
  // frame, or, once the rows so far may take the limit's bytes, to part of
  // it: the rows after them follow first in the next frame.
  void Render(const Frame& frame, std::string& out) override;
  void LimitFrameBytes(size_t max_bytes) override { max_bytes_ = max_bytes; }

 private:
  // A colour as sent: 0xRRGGBB in direct colour, the palette index in 256 colours.
  using Colour = uint32_t;
  static constexpr Colour Unknown = 0xFF000000u;

  // Source pixels [first, last) that one picture pixel averages.
  struct Band {
    int32_t first = 0;
    int32_t last = 0;
  };

  struct Cell {
    Colour upper = Unknown;
    Colour lower = Unknown;
  };

  // A cell to draw, at its place on the screen.
  struct Change {
    int32_t row = 0;
    int32_t column = 0;
    Cell cell;
  };

  static std::vector<Band> SymmetricBands(int32_t n, int32_t size);
  static uint64_t ColourKey(Cell cell);
  int64_t MostCellBytes() const;
  void Scale(const Frame& frame);
  bool Differs(Colour shown, Colour wanted) const;
  void MoveTo(int32_t row, int32_t column, std::string& out);
  void SetColours(Colour foreground, Colour background, std::string& out);
  void AppendColour(bool foreground, Colour colour, std::string& out) const;
  void DrawCell(int32_t row, int32_t column, Cell cell, std::string& out);

  const ColourDepth depth_;
  size_t max_bytes_ = std::numeric_limits<size_t>::max();
  const PictureShape shape_;
  std::optional<PaletteQuantiser> quantiser_;  // in 256 colours only
  int32_t columns_ = 0;
  int32_t rows_ = 0;
  int32_t picture_left_ = 0;           // in cells
  int32_t first_row_ = 0;              // the first cell row the picture reaches
  int32_t cell_rows_ = 0;              // how many cell rows it reaches
  int32_t top_ = 0;                    // pixel rows above the picture in its first cell row
  int32_t width_ = 0;                  // picture pixels across, one per cell
  int32_t height_ = 0;                 // picture pixels down, two per cell
  std::vector<Band> column_bands_;     // source columns of each pixel column
  std::vector<Band> row_bands_;        // source rows of each pixel row
  std::vector<uint64_t> column_sums_;  // packed channel sums of one pixel row's band
  std::vector<Colour> scaled_;         // picture pixels, cell_rows_ * 2 rows
  std::vector<Cell> shown_;            // what the screen shows, one per picture cell
  std::vector<Change> changed_;        // the cells the frame draws
  bool clear_ = true;
  int32_t next_row_ = 0;  // where the next frame starts, after one cut short
  int32_t cursor_row_ = -1;
  int32_t cursor_column_ = -1;
  Colour foreground_ = Unknown;
  Colour background_ = Unknown;
};

}  // namespace platform
