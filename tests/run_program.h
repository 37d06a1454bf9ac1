// Runs the real vgaflow binary for end-to-end tests.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
  int exit_code = -1;  // or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Runs vgaflow with the arguments in a session of its own, so it has no
// controlling terminal, and collects what it writes. Gives up after timeout_s.
ProgramResult RunVgaflow(const std::vector<std::string>& arguments, int timeout_s = 120);

// Runs vgaflow on a new pseudo-terminal of the given size and returns all it
// wrote there.
ProgramResult RunVgaflowOnPty(const std::vector<std::string>& arguments, int columns, int rows,
                              int timeout_s = 120);
