// SPDX-License-Identifier: MIT
// Runs the real vgaflow binary for end-to-end tests.
#pragma once

#include <cstdint>
#include <optional>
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

struct ProgramOptions {
  std::optional<std::string> path;    // PATH for the program, when not ours
  int64_t file_size_limit_bytes = 0;  // 0: none; above it writes fail as on a full disk
  // 0: none. Address space past the first limit cannot be had, and a thread
  // takes the second for its stack: so a limit below it starts no thread.
  int64_t address_space_limit_bytes = 0;
  int64_t stack_limit_bytes = 0;
  int timeout_s = 120;
  std::optional<std::string> directory;  // the folder it starts in, when not ours
  std::optional<std::string> out_file;   // standard output goes here instead (/dev/full)
  std::vector<int> closed;               // standard descriptors it starts without
  std::vector<int> reader_gone;          // descriptors on a pipe whose reader has gone
};

// Runs any program (the first argument, looked up on PATH) as RunVgaflow does.
ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const ProgramOptions& options = {});

// text as one word for sh, read as it stands: in single quotes, each of its
// own single quotes closed, escaped and reopened.
std::string Quoted(const std::string& text);
