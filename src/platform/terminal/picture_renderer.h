// SPDX-License-Identifier: MIT
// The face every canvas of the terminal shows the backend: half blocks, kitty
// graphics, sixel.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/machine/frame.h"
#include "platform/terminal/picture_placement.h"

namespace platform {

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

}  // namespace platform
