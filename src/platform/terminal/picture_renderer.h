// SPDX-License-Identifier: MIT
// The ways the terminal backend draws frames, and where a pixel picture lies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/frame.h"
#include "platform/picture/picture_shape.h"
#include "platform/picture/rect.h"

namespace platform {

// The terminal's text area: cells, and pixels where the terminal told them (else 0).
struct TextArea {
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t pixel_width = 0;
  int32_t pixel_height = 0;
};

// The picture in its shape (4:3: every fifth row repeated, 320 x 240) at the
// largest whole scale that fits the text area's pixels less reserved_bottom
// pixels at the bottom, centred there; at least scale 1, which a text area
// too small for it cuts off, and at most MaxPictureScale, letterboxed beyond.
struct PicturePlacement {
  int32_t scale = 1;
  int32_t left = 0;  // in pixels from the text area's top left corner
  int32_t top = 0;
  int32_t cell_width = 1;  // in pixels
  int32_t cell_height = 1;
};

PicturePlacement PlacePicture(const TextArea& area, PictureShape shape,
                              int32_t reserved_bottom = 0);

// Brings the screen from what it shows to a frame, as the bytes to send.
class PictureRenderer {
 public:
  PictureRenderer() = default;
  PictureRenderer(const PictureRenderer&) = delete;
  PictureRenderer& operator=(const PictureRenderer&) = delete;
  virtual ~PictureRenderer() = default;

  // A new text area: the next frame clears the screen and draws everything.
  virtual void Fit(const TextArea& area) = 0;
  // Appends to out the bytes that show frame.
  virtual void Render(const Frame& frame, std::string& out) = 0;
  // Where the renderer can show a frame in parts, the frames from now on take
  // about max_bytes at most and what is left follows in the next.
  virtual void LimitFrameBytes(size_t /*max_bytes*/) {}
  // What removes the picture from the terminal on every way out, safe to
  // send in any state (after CAN), or empty when leaving the screen is enough.
  virtual std::string_view LeaveSequence() const { return {}; }
};

// Black around a pixel picture, where nothing else is drawn: black itself
// where the terminal has direct colour (colour 0 is a dark grey in some),
// else colour 0.
constexpr std::string_view ClearToBlack = "\x1b[0;40m\x1b[48;2;0;0;0m\x1b[2J";

// The frame a pixel picture shows, so that only what looks different is sent.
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

// Cursor to a cell, counted from 0.
void AppendMoveTo(int32_t row, int32_t column, std::string& out);
void AppendNumber(int64_t value, std::string& out);

}  // namespace platform
