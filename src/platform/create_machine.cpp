// SPDX-License-Identifier: MIT
#include "platform/create_machine.h"

#include <unistd.h>

#include "platform/console/ansi_console.h"
#include "platform/console/silent_console.h"
#include "platform/console/text_mode_console.h"
#include "platform/machine/headless_backend.h"
#include "platform/platform_error.h"
#include "platform/posix/signals.h"
#include "platform/record/png_recorder.h"
#include "platform/record/recorder_factory.h"
#include "platform/record/recording_progress.h"
#include "platform/window/window_backend.h"
#ifndef _WIN32
#include "platform/terminal/terminal_backend.h"
#include "platform/window/x11_window_backend.h"
#endif

namespace platform {

namespace {

#ifdef _WIN32
// The terminal's pictures and keys, and drawing into another program's X
// window, are built on Linux only.
std::unique_ptr<Backend> CreateTerminalBackend(const Settings&, Clock&) {
  throw PlatformError("--backend=terminal: the terminal backend is built on Linux only");
}

std::unique_ptr<Backend> CreateX11WindowBackend(const Settings&, Clock&) {
  throw PlatformError("--root and --window-id draw into an X window: built on Linux only");
}

bool TerminalAvailable() {
  return false;
}
#else
std::unique_ptr<Backend> CreateTerminalBackend(const Settings& settings, Clock& clock) {
  return std::make_unique<TerminalBackend>(clock, settings.terminal,
                                           ShapeOnScreen(settings.aspect, settings.scale),
                                           settings.verbose ? stderr : nullptr);
}

std::unique_ptr<Backend> CreateX11WindowBackend(const Settings& settings, Clock& clock) {
  const std::optional<uint32_t> window_id =
      settings.target == DrawTarget::GivenWindow ? std::optional(settings.window_id) : std::nullopt;
  return std::make_unique<X11WindowBackend>(ShapeOnScreen(settings.aspect, settings.scale),
                                            window_id, settings.refresh, clock);
}
#endif

std::unique_ptr<Backend> CreateWindowBackend(const Settings& settings, Clock& clock) {
  return std::make_unique<WindowBackend>(ShapeOnScreen(settings.aspect, settings.scale),
                                         settings.fullscreen, settings.refresh, clock,
                                         settings.saver, settings.saver_parent);
}

// The backends that show the display run on clock, the machine's real time.
std::unique_ptr<Backend> CreateBackend(const Settings& settings, Clock& clock) {
  if (settings.target != DrawTarget::OwnWindow) {
    if (settings.backend != BackendChoice::Auto && settings.backend != BackendChoice::Window) {
      throw PlatformError("--root and --window-id draw into an X window; leave out --backend");
    }
    return CreateX11WindowBackend(settings, clock);
  }
  switch (settings.backend) {
    case BackendChoice::Headless:
      return std::make_unique<HeadlessBackend>();
    case BackendChoice::Window:
      return CreateWindowBackend(settings, clock);
    case BackendChoice::Terminal:
      return CreateTerminalBackend(settings, clock);
    case BackendChoice::Auto:
      break;
  }
  // A window whenever a display can be opened; any other failure of the
  // window is the user's to see, not a reason to try the terminal.
  try {
    return CreateWindowBackend(settings, clock);
  } catch (const DisplayUnavailable&) {
  }
  if (TerminalAvailable()) {
    return CreateTerminalBackend(settings, clock);
  }
  throw PlatformError(
      "no display and no terminal to show the display on; use --backend=headless with "
      "--cycles=N or --frames=N");
}

// A screensaver's screen belongs to whoever started it: the credits go nowhere.
// Elsewhere they go to the terminal the program was started from, else to the
// backend's own screen, else to standard output.
std::unique_ptr<TextConsole> CreateConsole(const Settings& settings, Backend& backend,
                                           const volatile std::sig_atomic_t& interrupted) {
  if (settings.target != DrawTarget::OwnWindow || settings.saver != SaverWindow::None ||
      settings.exit_screen == ExitScreen::None) {
    return std::make_unique<SilentConsole>();
  }
  auto terminal = std::make_unique<AnsiConsole>();
  const bool on_screen = settings.exit_screen == ExitScreen::Window ||
                         (settings.exit_screen == ExitScreen::Auto && !terminal->HasTerminal());
  if (on_screen) {
    if (TextDisplay* const display = backend.KeepForText()) {
      return std::make_unique<TextModeConsole>(*display, interrupted);
    }
  }
  return terminal;
}

}  // namespace

std::unique_ptr<EmulatedMachine> CreateMachine(const Settings& settings) {
  // Before any staged file exists, so that a signal from here on ends the run
  // through the exit screen, which commits the recording, never by leaving it.
  const volatile std::sig_atomic_t& interrupted = InstallQuitSignals();
  InstallFatalSignals();
  // The recording first: a name that cannot be written is told before the display starts.
  std::vector<std::unique_ptr<Recorder>> recorders;
  if (!settings.record.empty()) {
    recorders.push_back(CreateRecorder(settings));
  }
  // One clock of real time for the run: the machine's and its backend's, or,
  // when the machine runs on virtual time, the progress line's.
  auto real_time = std::make_unique<RealClock>();
  std::unique_ptr<Backend> backend = CreateBackend(settings, *real_time);
  std::unique_ptr<Clock> clock;
  if (backend->RealTime()) {
    clock = std::move(real_time);
  } else {
    clock = std::make_unique<VirtualClock>();
    if (!settings.record.empty() && isatty(STDERR_FILENO)) {
      recorders.push_back(std::make_unique<RecordingProgress>(
          settings.refresh, settings.planned_ticks, std::move(real_time), STDERR_FILENO));
    }
  }
  std::FILE* const log = settings.verbose ? stderr : nullptr;
  std::unique_ptr<TextConsole> console = CreateConsole(settings, *backend, interrupted);
  // Print Screen writes into the folder the program was started in.
  const SnapshotWriter snapshot = [](const Frame& frame) { return WriteSnapshot({}, frame); };
  const MachineOptions options{settings.refresh, settings.start_time_cs, settings.frame_limit};
  return std::make_unique<EmulatedMachine>(options, std::move(clock), std::move(backend),
                                           std::move(recorders), std::move(console), interrupted,
                                           log, snapshot);
}

}  // namespace platform
