// SPDX-License-Identifier: MIT
// Frames to the terminal without ever blocking the clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/clock.h"

namespace platform {

// Writes to a non-blocking terminal descriptor. What the terminal does not
// take at once is kept and sent before anything else; a new frame is only
// drawn once the previous one is out and the byte budget allows it, so a slow
// terminal sees fewer frames instead of frames that lag behind the clock.
class TerminalWriter {
 public:
  // The steady output the budget allows, and the burst it may save up.
  static constexpr int64_t BudgetBytesPerSecond = 1'500'000;
  static constexpr int64_t BudgetBurstBytes = 250'000;

  // fd is not owned and must be non-blocking; clock paces the budget and the
  // final wait, and must outlive the writer.
  TerminalWriter(int fd, Clock& clock) : fd_(fd), clock_(clock) {}

  // Sends what is still pending; true when a new frame may be drawn now.
  bool ReadyForFrame();
  // Writes bytes after anything pending, as far as the terminal takes them.
  void Send(std::string_view bytes);
  // Waits, at most until timeout_ms from now, for everything pending to go out.
  void Finish(int timeout_ms);
  // The terminal went away (hang-up or error): nothing more is written.
  bool Broken() const { return broken_; }

 private:
  void Flush();

  const int fd_;
  Clock& clock_;
  std::string pending_;
  size_t pending_start_ = 0;
  int64_t allowance_bytes_ = BudgetBurstBytes;
  int64_t last_ns_ = -1;
  bool broken_ = false;
};

}  // namespace platform
