// SPDX-License-Identifier: MIT
// The port's options, as the command line gives them to the platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/machine/refresh_rate.h"
#include "platform/picture/picture_shape.h"

namespace platform {

enum class BackendChoice { Auto, Window, Terminal, Headless };

// Where the picture is drawn: a window of its own, or, as a screensaver, an X
// window it is handed (--root, --window-id).
enum class DrawTarget { OwnWindow, Root, GivenWindow };

// How the terminal backend draws: auto asks the terminal; the others force one way.
enum class TerminalChoice { Auto, Kitty, Sixel, Blocks };

// Where the credits go: auto is the terminal the program was started from,
// else the window itself, else standard output.
enum class ExitScreen { Auto, Terminal, Window, None };

// The window as a screen saver: none; over every monitor, ended by a key, a
// click or a move of the mouse; or inside the given window until it goes.
enum class SaverWindow { None, WholeScreen, Preview };

struct Settings {
  BackendChoice backend = BackendChoice::Auto;
  DrawTarget target = DrawTarget::OwnWindow;
  uint32_t window_id = 0;  // the X window of DrawTarget::GivenWindow
  SaverWindow saver = SaverWindow::None;
  uintptr_t saver_parent = 0;  // the window of SaverWindow::Preview
  ExitScreen exit_screen = ExitScreen::Auto;
  TerminalChoice terminal = TerminalChoice::Auto;
  bool fullscreen = false;
  Aspect aspect = Aspect::Default;
  int32_t scale = 0;  // whole pixels; 0: each output's own
  RefreshRate refresh;
  std::string record;
  int64_t frame_limit = 0;               // 0: no limit
  int64_t planned_ticks = 0;             // the run's length when known beforehand, or 0
  std::optional<int32_t> start_time_cs;  // hundredths of a second since midnight
  bool verbose = false;
};

}  // namespace platform
