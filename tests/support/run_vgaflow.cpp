// SPDX-License-Identifier: MIT
// The program under test, run as any other program is on this system.
#include "support/run_program.h"

ProgramResult RunVgaflow(const std::vector<std::string>& arguments, int timeout_s) {
  std::vector<std::string> command = {VGAFLOW_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ProgramOptions options;
  options.timeout_s = timeout_s;
  return RunProgram(command, options);
}
