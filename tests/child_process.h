// Runs the real vgaflow binary as a user would, in a session of its own (so it
// has no controlling terminal), and collects what it writes and how it ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct ChildResult {
  int exit_code = -1;  // -1 when ended by a signal
  int end_signal = 0;  // the signal that ended it, or 0
  std::string out;
  std::string err;
};

class ChildProcess {
 public:
  // Starts VGAFLOW_BINARY with these arguments, in working directory dir.
  explicit ChildProcess(const std::vector<std::string>& arguments, const std::string& dir = ".");
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills the child if it still runs, so a failed test leaves nothing behind.
  ~ChildProcess();

  // Reads its output until stderr holds text; false when it ended first.
  bool WaitForErr(std::string_view text);
  void Signal(int signal_number) const;
  // Reads all output and waits for the end (a generous deadline: then it is killed).
  ChildResult Finish();

 private:
  // Reads whatever is ready within the deadline; false once both pipes are closed.
  bool ReadSome(int timeout_ms);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  ChildResult result_;
};

// Runs to the end and returns the result.
ChildResult RunVgaflow(const std::vector<std::string>& arguments, const std::string& dir = ".");

// The lines of text, without their line ends.
std::vector<std::string> Lines(std::string_view text);

}  // namespace testing_support
