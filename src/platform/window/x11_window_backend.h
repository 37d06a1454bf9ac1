// SPDX-License-Identifier: MIT
// The display drawn through Xlib into an X window the program is handed
// instead of one of its own: the screensaver's window or the root window
// (--root), or any window by its id (--window-id). The picture fills that
// window in its proportions, letterboxed, and follows its size. The keyboard
// belongs to whoever owns the window, so no key is read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/machine/backend.h"
#include "platform/machine/clock.h"
#include "platform/machine/refresh_rate.h"
#include "platform/picture/picture_fit.h"
#include "platform/picture/picture_shape.h"
#include "platform/window/frame_scaler.h"
#include "platform/window/picture_painter.h"
#include "platform/window/tick_log.h"
#include "platform/window/x11_image.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): the name Xlib gives it
struct _XGC;       // NOLINT(bugprone-reserved-identifier): the name Xlib gives it

namespace platform {

class X11WindowBackend final : public Backend {
 public:
  // Connects to the display that DISPLAY names and finds the window:
  // window_id, or the one XSCREENSAVER_WINDOW names, else the root window;
  // clock tells the tick log when frames are shown. Throws PlatformError when
  // either is not there.
  X11WindowBackend(PictureShape shape, std::optional<uint32_t> window_id, RefreshRate refresh,
                   Clock& clock);
  ~X11WindowBackend() override;

  bool RealTime() const override { return true; }
  void OpenGraphics() override;
  // Sends the changed rows and waits until the server has taken them, so that
  // the shared picture can be drawn again; a round trip, never a frame.
  void Present(const Frame& frame) override;
  // Reads no keys, only the window's events. True once the window is gone,
  // destroyed by its owner.
  bool PollInput(KeyBuffer& keys) override;
  void CloseGraphics() override;

 private:
  struct DisplayCloser {
    void operator()(_XDisplay* display) const;
  };

  // Takes the window's events: its size, what of it must be drawn again, its end.
  void HandleEvents();
  // Fits the picture into the window again and blackens the window.
  void Layout();
  void FillBars() const;
  // The areas of the picture into the window as one request, so that
  // whoever reads the window sees whole frames only: one copy clipped to the
  // areas, from the shared image's pixmap, else from a pixmap the areas are
  // put into first (Xlib sends a plain image in pieces of at most 256 KiB).
  void Show(const std::vector<FrameScaler::Band>& areas);
  void FreePixmap();
  // A request failed: a window that went away ends the run, anything else is an error.
  void CheckError(int error_code);

  Clock& clock_;
  const PictureShape shape_;
  TickLog tick_log_;
  std::unique_ptr<_XDisplay, DisplayCloser> display_;
  unsigned long window_ = 0;
  unsigned long black_ = 0;
  int red_shift_ = 0;
  int green_shift_ = 0;
  int blue_shift_ = 0;
  unsigned depth_ = 0;
  _XGC* gc_ = nullptr;
  // The picture on the server's side where the image has no pixmap of its own.
  unsigned long pixmap_ = 0;
  int32_t window_width_ = 1;
  int32_t window_height_ = 1;
  Rect picture_{0, 0, 1, 1};
  std::optional<X11Image> image_;
  std::optional<PicturePainter> painter_;
  bool graphics_ = false;
  bool layout_stale_ = true;
  bool whole_window_stale_ = true;
  bool gone_ = false;
};

}  // namespace platform
