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

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  auto parsed = ParseCommandLine(arguments);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "vgaflow: %s\n", platform::MessageLine(*error).c_str());
    return UsageError;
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
  } catch (const platform::PlatformError& error) {
    std::fprintf(stderr, "vgaflow: %s\n", platform::MessageLine(error.what()).c_str());
    return UsageError;
  }
  try {
    InstallMachine(*machine);
    SetQuitHandler(ShowExitScreen);
    RunDisplay(line.number_text, line.cycle_limit);
  } catch (const std::exception& error) {
    // The machine goes first, so the display is given back before the message.
    machine.reset();
    std::fprintf(stderr, "vgaflow: %s\n", platform::MessageLine(error.what()).c_str());
    return RunError;
  }
}
