// SPDX-License-Identifier: MIT
#include "platform/window/picture_painter.h"

#include <algorithm>

namespace platform {

// Paints a frame by handing the scaler either null, for a full repaint, or the previous frame with
// the range of changed colours. The comparison must precede Store, which overwrites what it
// compares against; a whole paint stores its frame too, so the next one can be partial.
FrameScaler::SourceRows PicturePainter::Paint(const Frame& frame, bool whole,
                                              const FrameScaler::Colours& colours, uint8_t* pixels,
                                              int32_t pitch_bytes) {
  const FrameScaler::Shown* const shown = whole ? nullptr : ChangesTo(frame);
  const FrameScaler::SourceRows rows =
      scaler_.Draw(frame.pixels, colours, shown, pixels, pitch_bytes);
  stored_.Store(frame);
  valid_ = true;
  return rows;
}

const FrameScaler::Shown* PicturePainter::ChangesTo(const Frame& frame) {
  if (!valid_) {
    return nullptr;
  }
  shown_.first_changed_colour = 0;
  shown_.changed_colours = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(FrameColours); ++i) {
    const auto rgb = frame.colours.subspan(static_cast<size_t>(i) * 3, 3);
    if (!std::equal(rgb.begin(), rgb.end(), stored_.colours.begin() + i * 3)) {
      if (shown_.changed_colours == 0) {
        shown_.first_changed_colour = i;
      }
      // The range runs to the latest change, unchanged colours between included: changes at 3 and
      // 7 give first 3, count 5.
      shown_.changed_colours = i - shown_.first_changed_colour + 1;
    }
  }
  return &shown_;
}

}  // namespace platform
