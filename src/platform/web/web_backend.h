// SPDX-License-Identifier: MIT
// The display on a web page: the frame drawn on the page's canvas, keys taken
// from the page, and the text screen of the exit drawn as the window draws it.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <vector>

#include "platform/console/text_display.h"
#include "platform/machine/backend.h"

namespace platform {

// Turns each frame into canvas pixels through the colour table, which the page
// draws into its 320 x 200 canvas at its next paint and scales; reads the key
// presses the page queued. The page owns layout, full screen and the key
// listener; this class owns what is drawn and how keys become key bytes.
class WebBackend final : public Backend, public TextDisplay {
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
  // Draws the cells in the console font on the page's text canvas, with their
  // characters beside it for screen readers, and tells the page that the
  // program has ended, so that it drops the keys still queued and takes no
  // more. Nothing is dismissed on a page: it shows the screen until it closes.
  void ShowUntilDismissed(const TextCells& cells,
                          const volatile std::sig_atomic_t& interrupted) override;

 private:
  std::array<uint32_t, FrameColours> colours_{};  // the colour table as canvas pixels
  std::vector<uint32_t> canvas_pixels_;           // what the canvas shows, 320 per row
  std::vector<uint32_t> text_pixels_;             // the text screen's picture, 720 per row
  int64_t frames_shown_ = 0;
};

}  // namespace platform
