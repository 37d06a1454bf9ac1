// SPDX-License-Identifier: MIT
// vgaflow.scr: the display as Windows runs a screen saver. /s full screen,
// /p HWND (or /p:HWND) inside the given window, /c (or /c:HWND, or nothing)
// the settings dialog; the program's own options may follow.
#include <cctype>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/options.h"
#include "app/start.h"
#include "platform/create_machine.h"
#include "platform/platform_error.h"
#include "platform/posix/standard_streams.h"
#include "platform/win32/saver_settings.h"

namespace {

// Turns the screen saver command line into a mode, a window number and leftover options, then
// opens the settings dialog or starts the display. Arguments that do not parse end the run through
// Fail with a usage error. For a display run the stored settings are merged with the parsed
// options before the machine is created.
enum class Mode { Show, Preview, Configure };

struct SaverCommand {
  Mode mode = Mode::Configure;
  uintptr_t window = 0;
  std::vector<std::string_view> options;  // the program's own, after the mode
};

// A window handle as Windows writes it on the command line: decimal.
std::optional<uintptr_t> ParseHandle(std::string_view text) {
  // Empty text is refused, so a bare /p ends in an error instead of window 0.
  if (text.empty() || text.size() > 20) {
    return std::nullopt;
  }
  uintptr_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') {
      return std::nullopt;
    }
    // Each digit shifts the earlier ones up a decimal place: "132" gives 1, 13, 132.
    value = value * 10 + static_cast<uintptr_t>(digit - '0');
  }
  return value;
}

std::variant<SaverCommand, std::string> ParseSaverCommand(std::vector<std::string_view> arguments) {
  SaverCommand command;
  if (arguments.empty()) {
    return command;
  }
  const std::string_view first = arguments.front();
  size_t next = 1;
  // Only a slash or dash, one character, then the end or a colon counts as a mode. "--calm" has
  // 'c' in third place, so it is kept whole as an option and the mode stays Configure.
  if (first.size() < 2 || (first[0] != '/' && first[0] != '-') ||
      (first.size() > 2 && first[2] != ':')) {
    command.options.assign(arguments.begin(), arguments.end());
    return command;
  }
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(first[1])));
  // Skips the three characters of "/p:". A bare "/p:" gives an empty handle, the same as "/p".
  std::string_view handle = first.size() > 2 ? first.substr(3) : std::string_view();
  switch (letter) {
    case 's':
      command.mode = Mode::Show;
      break;
    case 'p':
      command.mode = Mode::Preview;
      if (handle.empty() && arguments.size() > 1) {
        handle = arguments[1];
        // Steps past the handle so that it is not passed on as an option: "/p 132 --calm" leaves
        // only "--calm".
        next = 2;
      }
      break;
    case 'c':
      command.mode = Mode::Configure;
      break;
    default:
      return "vgaflow.scr: " + std::string(first) + ": not /s, /p HWND or /c";
  }
  // Preview cannot do without a window. The other modes may omit it, but one given after the colon
  // must still be a number.
  if (command.mode == Mode::Preview || !handle.empty()) {
    const std::optional<uintptr_t> window = ParseHandle(handle);
    if (!window) {
      return "vgaflow.scr: " + std::string(first) + ": the window is given by its number";
    }
    command.window = *window;
  }
  command.options.assign(arguments.begin() + static_cast<ptrdiff_t>(next), arguments.end());
  return command;
}

}  // namespace

int main(int argc, char** argv) {
  platform::SecureStandardStreams();
  auto saver = ParseSaverCommand({argv + 1, argv + argc});
  if (const auto* error = std::get_if<std::string>(&saver)) {
    return Fail(*error, UsageError);
  }
  const SaverCommand& command = std::get<SaverCommand>(saver);
  if (command.mode == Mode::Configure && command.options.empty()) {
    try {
      platform::RunSaverSettingsDialog(command.window);
    } catch (const std::exception& failure) {
      return Fail(failure.what(), RunError);
    }
    return 0;
  }
  auto parsed = ParseCommandLine(command.options);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    return Fail(*error, UsageError);
  }
  CommandLine line = std::get<CommandLine>(parsed);
  if (command.mode == Mode::Configure) {
    // Reached only when the options parsed, so a malformed option is reported first.
    return Fail("vgaflow.scr: /c takes no options", UsageError);
  }
  // What the settings keep, unless the command line says otherwise.
  const platform::SaverSettings kept = platform::ReadSaverSettings();
  if (line.number_text.empty()) {
    line.number_text = kept.divisor;
  }
  // Either source can turn calm on; the command line cannot switch off a stored calm.
  line.calm = line.calm || kept.calm;
  line.settings.saver = command.mode == Mode::Show ? platform::SaverWindow::WholeScreen
                                                   : platform::SaverWindow::Preview;
  line.settings.saver_parent = command.window;
  line.settings.backend = platform::BackendChoice::Window;
  // The lambda holds a reference to main's own line, which lives until StartDisplay returns.
  return StartDisplay(line, [&line] { return platform::CreateMachine(line.settings); });
}
