// SPDX-License-Identifier: MIT
#include "platform/terminal/shown_frame.h"

#include "platform/picture/colour_change.h"
#include "platform/terminal/terminal_escapes.h"

namespace platform {

// Compares each frame with the stored one and returns the area to redraw, or the whole frame after
// a clear if the screen is unknown; an unchanged frame returns before being stored.
ShownFrame::Change ShownFrame::Update(const Frame& frame, std::string& out) {
  Change change{{0, 0, FrameWidth, FrameHeight}, !known_};
  if (!known_) {
    out += ClearToBlack;
    known_ = true;
  } else {
    change.area = ColourChange(shown_.View(), frame).ChangedArea();
    if (change.Empty()) {
      return {};
    }
  }
  shown_.Store(frame);
  return change;
}

}  // namespace platform
