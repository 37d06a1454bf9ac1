// SPDX-License-Identifier: MIT
// The display on a web page: the frame drawn on the page's canvas, keys taken
// from the page.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/backend.h"

namespace platform {

// Turns each frame into canvas pixels through the colour table, which the page
// draws into its 320 x 200 canvas at its next paint and scales; reads the key
// presses the page queued. The page owns layout, full screen and the key
// listener; this class owns what is drawn and how keys become key bytes.
class WebBackend final : public Backend {
 public:
  // Throws PlatformError when the page has no canvas to draw on.
  WebBackend();

  bool RealTime() const override { return true; }
  void OpenGraphics() override;
  // Never waits: the browser draws the latest frame at its next paint.
  void Present(const Frame& frame) override;
  // The page cannot ask to quit: closing the tab ends everything.
  bool PollInput(KeyBuffer& keys) override;
  void CloseGraphics() override;

 private:
  std::array<uint32_t, FrameColours> colours_{};  // the colour table as canvas pixels
  std::vector<uint32_t> canvas_pixels_;           // what the canvas shows, 320 per row
  int64_t frames_shown_ = 0;
};

}  // namespace platform
