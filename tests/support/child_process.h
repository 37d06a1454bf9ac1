// SPDX-License-Identifier: MIT
// Runs the real vgaflow binary in a session of its own (no controlling
// terminal) while a test watches its log, signals it and then collects the end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.h"

// Another user to run the program as, and the copy of it that user may run.
struct RunAs {
  std::string program;
  uid_t uid;
  gid_t gid;
};

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& arguments, const RunAs* as = nullptr);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills the child if it still runs, so a failed test leaves nothing behind.
  ~ChildProcess();

  // Reads its output until stderr holds text; false when it ended first.
  bool WaitForErr(std::string_view text);
  void Signal(int signal_number) const;
  pid_t Pid() const { return pid_; }
  // Reads all output and waits for the end, within deadline (generous by
  // default): then it is killed.
  ProgramResult Finish(std::chrono::milliseconds deadline = std::chrono::seconds(120));

 private:
  // Reads whatever is ready within the deadline; false once both pipes are closed.
  bool ReadSome(int timeout_ms);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  ProgramResult result_;
};

// The lines of text, without their line ends.
std::vector<std::string> Lines(std::string_view text);
