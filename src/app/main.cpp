#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/driver.h"
#include "app/exit_screen.h"
#include "app/options.h"
#include "platform/create_machine.h"
#include "platform/message_line.h"
#include "platform/platform_error.h"
#include "screen/services.h"

namespace {

constexpr int UsageError = 2;
constexpr int RunError = 1;

// The one line of a failure, and the exit status that goes with it.
int Fail(std::string_view message, int status) {
  std::fprintf(stderr, "vgaflow: %s\n", platform::MessageLine(message).c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  auto parsed = ParseCommandLine(arguments);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    return Fail(*error, UsageError);
  }
  const CommandLine& line = std::get<CommandLine>(parsed);
  if (line.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (line.version) {
    std::printf("vgaflow %s\n", VGAFLOW_VERSION);
    return 0;
  }
  std::unique_ptr<platform::EmulatedMachine> machine;
  try {
    machine = platform::CreateMachine(line.settings);
  } catch (const platform::OutputError& error) {
    return Fail(error.what(), RunError);
  } catch (const platform::PlatformError& error) {
    return Fail(error.what(), UsageError);
  }
  try {
    InstallMachine(*machine);
    SetQuitHandler(ShowExitScreen);
    RunDisplay(line.number_text, line.cycle_limit);
  } catch (const std::exception& error) {
    // The machine goes first, so the display is given back before the message.
    machine.reset();
    return Fail(error.what(), RunError);
  }
}
