// SPDX-License-Identifier: MIT
#include "app/start.h"

#include <cstdio>
#include <exception>

#include "app/driver.h"
#include "app/exit_screen.h"
#include "app/message_line.h"
#include "platform/platform_error.h"
#include "screen/services.h"

// Runs the display on a machine from the caller's factory, turning the exceptions it catches into
// one line on standard error and an exit status. The machine is installed and the quit handler set
// before the run begins.
void Warn(std::string_view message) {
  std::fprintf(stderr, "vgaflow: %s\n", MessageLine(message).c_str());
}

int Fail(std::string_view message, int status) {
  Warn(message);
  return status;
}

int StartDisplay(const CommandLine& line, const MachineFactory& make_machine) {
  std::unique_ptr<Machine> machine;
  try {
    machine = make_machine();
  } catch (const platform::OutputError& error) {
    // Caught apart from the other platform errors because it gives status 1, not 2.
    return Fail(error.what(), RunError);
  } catch (const platform::PlatformError& error) {
    return Fail(error.what(), UsageError);
  }
  try {
    InstallMachine(*machine);
    SetQuitHandler(ShowExitScreen);
    RunDisplay(line.number_text, line.cycle_limit, {line.scheme, line.calm});
  } catch (const std::exception& error) {
    machine.reset();
    return Fail(error.what(), RunError);
  }
}
