#include "platform/create_machine.h"

#include <unistd.h>

#include "platform/headless_backend.h"
#include "platform/platform_error.h"
#include "platform/quit_signals.h"
#include "platform/record/recorder_factory.h"
#include "platform/record/recording_progress.h"
#include "platform/silent_console.h"
#include "platform/terminal/ansi_console.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/window/window_backend.h"
#include "platform/window/x11_window_backend.h"

namespace platform {

namespace {

std::unique_ptr<Backend> CreateBackend(const Settings& settings) {
  if (settings.target != DrawTarget::OwnWindow) {
    if (settings.backend != BackendChoice::Auto && settings.backend != BackendChoice::Window) {
      throw PlatformError("--root and --window-id draw into an X window; leave out --backend");
    }
    return std::make_unique<X11WindowBackend>(settings, std::make_unique<RealClock>());
  }
  switch (settings.backend) {
    case BackendChoice::Headless:
      return std::make_unique<HeadlessBackend>();
    case BackendChoice::Window:
      return std::make_unique<WindowBackend>(settings, std::make_unique<RealClock>());
    case BackendChoice::Terminal:
      return std::make_unique<TerminalBackend>(std::make_unique<RealClock>());
    case BackendChoice::Auto:
      break;
  }
  // A window whenever a display can be opened.
  try {
    return std::make_unique<WindowBackend>(settings, std::make_unique<RealClock>());
  } catch (const PlatformError&) {
  }
  if (TerminalAvailable()) {
    return std::make_unique<TerminalBackend>(std::make_unique<RealClock>());
  }
  throw PlatformError("no display and no terminal to show the display on; use --backend=headless");
}

// A screensaver's screen belongs to whoever started it: the credits go nowhere.
std::unique_ptr<TextConsole> CreateConsole(const Settings& settings) {
  if (settings.target != DrawTarget::OwnWindow) {
    return std::make_unique<SilentConsole>();
  }
  return std::make_unique<AnsiConsole>();
}

}  // namespace

std::unique_ptr<EmulatedMachine> CreateMachine(const Settings& settings) {
  // The recording first: a name that cannot be written is told before the display starts.
  std::vector<std::unique_ptr<Recorder>> recorders;
  if (!settings.record.empty()) {
    recorders.push_back(CreateRecorder(settings));
  }
  std::unique_ptr<Backend> backend = CreateBackend(settings);
  std::unique_ptr<Clock> clock;
  if (backend->RealTime()) {
    clock = std::make_unique<RealClock>();
  } else {
    clock = std::make_unique<VirtualClock>();
  }
  if (!settings.record.empty()) {
    if (!backend->RealTime() && isatty(STDERR_FILENO)) {
      recorders.push_back(std::make_unique<RecordingProgress>(
          settings.refresh, settings.planned_ticks, std::make_unique<RealClock>(), STDERR_FILENO));
    }
  }
  std::FILE* const log = settings.verbose ? stderr : nullptr;
  return std::make_unique<EmulatedMachine>(settings, std::move(clock), std::move(backend),
                                           std::move(recorders), CreateConsole(settings),
                                           InstallQuitSignals(), log);
}

}  // namespace platform
