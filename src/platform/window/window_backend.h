// SPDX-License-Identifier: MIT
// The display in a desktop window through SDL: the frame scaled with sharp
// edges in its proportions and letterboxed, keys from the keyboard.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/machine/backend.h"
#include "platform/machine/clock.h"
#include "platform/machine/frame.h"
#include "platform/machine/refresh_rate.h"
#include "platform/picture/picture_shape.h"
#include "platform/settings.h"
#include "platform/window/frame_scaler.h"
#include "platform/window/picture_painter.h"
#include "platform/window/tick_log.h"

struct SDL_Surface;
struct SDL_Window;

namespace platform {

class WindowBackend final : public Backend, public TextDisplay {
 public:
  // Opens SDL's video; clock paces the event pump and the tick log. Throws
  // PlatformError when there is no display to open a window on.
  // saver: a screen saver's window over every monitor, or inside saver_parent
  // (Windows only), instead of a window of its own.
  WindowBackend(PictureShape shape, bool fullscreen, RefreshRate refresh, Clock& clock,
                SaverWindow saver = SaverWindow::None, uintptr_t saver_parent = 0);
  ~WindowBackend() override;

  bool RealTime() const override { return true; }
  void OpenGraphics() override;
  // Draws into the window's own surface, which is shown without waiting for a
  // vertical blank, so the clock is never held up.
  void Present(const Frame& frame) override;
  bool PollInput(KeyBuffer& keys) override;
  // Closes the window, unless it is kept to show the credits.
  void CloseGraphics() override;
  TextDisplay* KeepForText() override;
  // The text screen in 4:3, letterboxed, redrawn when the window changes
  // (window_text_screen.cpp).
  void ShowUntilDismissed(const TextCells& cells,
                          const volatile std::sig_atomic_t& interrupted) override;

 private:
  struct WindowDeleter {
    void operator()(SDL_Window* window) const;
  };
  struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const;
  };

  // The largest whole scale at which the window, with a frame of the given
  // size around it, fits the display's usable area; nothing when SDL does not know it.
  std::optional<int32_t> LargestFittingScale(int32_t border_width, int32_t border_height) const;
  // Fits the picture into the window's surface again, after it opened or changed.
  void Layout();
  void ToggleFullScreen();
  // Sends the changed source rows of the picture to the display.
  void UpdateRows(const FrameScaler::SourceRows& rows);
  void CloseWindow();
  // Opens the screen saver's window, over every monitor or inside its parent.
  void OpenSaverWindow();
  // Whether a screen saver's user has moved the mouse beyond a few pixels.
  bool MouseMoved() const;

  Clock& clock_;
  const bool start_fullscreen_;
  const SaverWindow saver_;
  const uintptr_t saver_parent_;
  // Where the pointer was when the screen saver's window opened.
  int32_t pointer_x_ = 0;
  int32_t pointer_y_ = 0;
  const PictureShape shape_;
  TickLog tick_log_;
  bool video_open_ = false;
  bool kept_for_text_ = false;
  // Whether printable keys arrive as SDL text events, or only as key presses.
  bool text_arrives_ = true;
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  // The picture is drawn here first when the window's pixels are not 32-bit.
  std::unique_ptr<SDL_Surface, SurfaceDeleter> staging_;
  std::optional<PicturePainter> painter_;
  int32_t picture_x_ = 0;
  int32_t picture_y_ = 0;
  bool layout_stale_ = true;
  bool whole_window_stale_ = true;
  int64_t last_pump_ns_;
};

}  // namespace platform
