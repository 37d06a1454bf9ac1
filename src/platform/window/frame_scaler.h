// SPDX-License-Identifier: MIT
// Scales the 320 x 200 frame to a picture of any size with sharp edges: each
// picture pixel shows the frame pixel under its centre.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/machine/frame.h"

namespace platform {

class FrameScaler {
 public:
  static constexpr int32_t SourceWidth = FrameWidth;
  static constexpr int32_t SourceHeight = FrameHeight;
  using Indices = FramePixels;
  using Colours = std::array<uint32_t, FrameColours>;
  // Changes are found and drawn in blocks of this many source pixels of a row.
  static constexpr int32_t BlockPixels = 8;
  // Of each source row the blocks drawn, bit b for source columns from
  // b * BlockPixels; 0 where the row was not drawn.
  using SourceRows = std::array<uint64_t, SourceHeight>;

  // What the picture showed before: only pixels whose index differs, or whose
  // index lies in the range of changed colours, are drawn again.
  struct Shown {
    Indices indices;
    int32_t first_changed_colour = 0;
    int32_t changed_colours = 0;  // the length of that range, 0 when none changed
  };

  // Picture rows [top, bottom) and columns [left, right) that drawn source
  // pixels cover.
  struct Band {
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t left = 0;
    int32_t right = 0;
  };

  // A picture of width x height pixels, each at least 1.
  FrameScaler(int32_t width, int32_t height);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // Writes the frame's indices through colours (a 32-bit pixel value per
  // index) into pixels, whose rows lie pitch_bytes apart: all of them, or
  // those that differ from shown. Each changed run of a source row is expanded
  // once and copied for the picture rows that repeat it. Returns the source
  // rows drawn.
  SourceRows Draw(Indices indices, const Colours& colours, const Shown* shown, uint8_t* pixels,
                  int32_t pitch_bytes) const;
  // The areas of the picture that rows drawn: for each run of consecutive
  // source rows drawn, one per run of the blocks any of them drew, the runs
  // that lie closer than a few blocks apart taken as one.
  std::vector<Band> Bands(const SourceRows& rows) const;

 private:
  // Source columns [first, end) of one source row, into the picture rows that show it.
  void DrawRun(const uint8_t* source_row, int32_t first, int32_t end, const Colours& colours,
               uint8_t* picture_row, int32_t repeated_rows, int32_t pitch_bytes) const;

  int32_t width_;
  int32_t height_;
  std::vector<uint16_t> column_repeats_;  // picture columns per source column
  uint16_t uniform_repeats_ = 0;          // their common count, or 0 when they differ
  std::array<int32_t, SourceWidth + 1> first_picture_columns_{};
  std::array<int32_t, SourceHeight + 1> first_picture_rows_{};
};

}  // namespace platform
