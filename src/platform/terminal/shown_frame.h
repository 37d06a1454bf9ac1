// SPDX-License-Identifier: MIT
// The frame a pixel picture shows, so that only what looks different is sent.
#pragma once

#include <string>

#include "platform/machine/frame.h"
#include "platform/picture/rect.h"

namespace platform {

class ShownFrame {
 public:
  // The screen was lost (a new size, a stop): the next frame is drawn whole.
  void Forget() { known_ = false; }
  // The smallest area of the frame holding every pixel that shows another
  // colour in frame than on the screen, which then shows frame; the whole
  // frame, after the bytes that clear the screen appended to out, when the
  // screen is not known. Empty when nothing changed.
  struct Change {
    Rect area;
    bool cleared = false;  // the screen was cleared first
    bool Empty() const { return area.Empty(); }
  };
  Change Update(const Frame& frame, std::string& out);

 private:
  StoredFrame shown_;
  bool known_ = false;
};

}  // namespace platform
