// SPDX-License-Identifier: MIT
// The terminal's modes while the display runs, and their return on every way out.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Puts the terminal into raw input, the alternate screen, a hidden cursor and
// no autowrap, and gives all of it back. The exit path never unwinds the stack
// (the credit screen ends the process), so besides the destructor an atexit
// hook restores too, and a fatal-exit hook, run by a crash, any other signal
// that ends the process, or a second quit signal, that waits briefly for the
// answers still owed and then restores without waiting. Nothing it writes ever
// waits long for a terminal that takes nothing. One guard at a time: the
// signal handlers need its state in statics.
class TerminalGuard {
 public:
  // Keeps the modes of the terminal fd, which must outlive the guard. Throws
  // PlatformError when fd is no terminal.
  explicit TerminalGuard(int fd);
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;
  ~TerminalGuard();

  // Saves the modes as they are and switches to the display's, the
  // descriptor's non-blocking mode among them.
  void Enter();
  // Gives the modes and the screen back, giving up on the screen after a few
  // hundred milliseconds; does nothing when not entered. Safe to call from a
  // signal handler.
  static void Restore();
  // Bytes Restore sends before it leaves the screen, such as those that
  // delete a picture; kept up to a few dozen bytes.
  static void SetLeaveSequence(std::string_view bytes);

  // The longest the fatal-exit hook waits, reading, for the answers still
  // owed before it gives the terminal back: so that they do not reach the
  // shell, and still short enough for a second quit signal to end the process
  // at once.
  static constexpr int64_t AtOnceAnswerWaitNs = 500'000'000;
  // How many answers to StatusQuestion the terminal still owes, as the writer counts them.
  static void OweAnswers(int count);

  // A stop (SIGTSTP, Ctrl+Z from a job-control shell) only sets a flag; the
  // display takes it at its next frame, so the terminal is never left raw
  // while the process is stopped.
  static bool StopRequested();
  // Gives the terminal back, stops, and on continuing enters again. Where
  // nobody could continue the process (an orphaned process group), the
  // system discards the stop and the display goes straight on.
  void StopAndContinue();
};

}  // namespace platform
