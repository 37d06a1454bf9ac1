// SPDX-License-Identifier: MIT
// A program run on a pseudo-terminal of its own, which is its controlling
// terminal, with its standard error kept apart: what a user at a terminal sees.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TerminalChild {
 public:
  // Runs arguments[0] with the rest as its arguments, with extra NAME=VALUE
  // entries added to the environment, on a terminal of columns x rows; throws
  // std::runtime_error when it cannot. The pixel size is what the terminal
  // tells besides, 0 where it tells none.
  TerminalChild(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, int columns = 80, int rows = 25,
                int pixel_width = 0, int pixel_height = 0);
  TerminalChild(const TerminalChild&) = delete;
  TerminalChild& operator=(const TerminalChild&) = delete;
  // Kills the program if it still runs.
  ~TerminalChild();

  pid_t Pid() const { return pid_; }
  // Everything written to the terminal and to standard error so far.
  const std::string& Terminal() const { return terminal_; }
  const std::string& Errors() const { return errors_; }

  // Reads until text appears on standard error; false when it did not within timeout.
  bool WaitForError(std::string_view text, std::chrono::milliseconds timeout);
  // The same for what the program writes to its terminal.
  bool WaitForTerminal(std::string_view text, std::chrono::milliseconds timeout);
  // Reads what the program writes, waiting at most timeout for something.
  void ReadMore(std::chrono::milliseconds timeout) { Read(static_cast<int>(timeout.count())); }
  // A new size, as a terminal window resized: the program is told by SIGWINCH.
  void Resize(int columns, int rows, int pixel_width = 0, int pixel_height = 0);
  // Sends bytes to the program as its terminal would: keys, or answers.
  void Type(std::string_view bytes);
  // From now on, answers each device status report read from the program as
  // a terminal does; until then none is answered.
  void AnswerStatusReports() { answering_ = true; }
  // From now on, answers the questions a program asks at start as well (an
  // xterm without graphics: its attributes, size in pixels and colour
  // registers) and the status reports, each delay after it was read, as a
  // slow link would.
  void AnswerSlowly(std::chrono::milliseconds delay);
  // Whether answers wait to be sent.
  bool AnswersPending() const { return !replies_.empty(); }
  // Waits for the program to end without reading what it writes, as a reader
  // that has stopped; its wait status, or nothing when it still runs after timeout.
  std::optional<int> WaitForEndWithoutReading(std::chrono::milliseconds timeout);
  // How many bytes the program wrote that were not read yet.
  int Unread() const;
  // The terminal's modes as they are now.
  termios Modes() const;
  // The most memory the program had resident, once it has ended.
  long PeakResidentKib() const { return peak_resident_kib_; }
  // The exit code, or nothing when the program did not exit within timeout or was killed.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  // The wait status once the program has ended (Running() looks), else nothing.
  const std::optional<int>& WaitStatus() const { return status_; }
  bool Running();

 private:
  // Reads what is ready, waiting at most timeout_ms for it.
  void Read(int timeout_ms);
  bool WaitFor(const std::string& output, std::string_view text, std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int terminal_fd_ = -1;
  int errors_fd_ = -1;
  std::string terminal_;
  std::string errors_;
  std::optional<int> status_;
  // Finds the questions in what was read since the last search and sends the answers that are due.
  void Answer();

  struct Reply {
    std::chrono::steady_clock::time_point due;
    std::string bytes;
  };
  bool answering_ = false;
  bool answering_all_ = false;
  std::chrono::milliseconds answer_delay_{0};
  std::deque<Reply> replies_;
  size_t answered_up_to_ = 0;  // how much of terminal_ was searched for questions
  long peak_resident_kib_ = 0;
};
