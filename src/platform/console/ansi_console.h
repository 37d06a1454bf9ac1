// SPDX-License-Identifier: MIT
// The text console on the terminal the program was started from, written
// directly in ANSI colours, or plain standard output without one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/text_console.h"

namespace platform {

class AnsiConsole final : public TextConsole {
 public:
  // Opens the controlling terminal when there is one.
  AnsiConsole();
  AnsiConsole(const AnsiConsole&) = delete;
  AnsiConsole& operator=(const AnsiConsole&) = delete;
  ~AnsiConsole() override;

  bool HasTerminal() const { return tty_fd_ >= 0; }

  void SetForeground(uint8_t colour) override { foreground_ = colour; }
  void SetBackground(uint8_t colour) override { background_ = colour; }
  void Clear() override;
  void Write(std::string_view text) override;
  void EndLine() override;
  // Leaves the terminal's colours as they were, clears the screen below the
  // credits in them, and drops input typed meanwhile;
  // throws PlatformError when the text could not be written to standard output.
  void Finish() override;

 private:
  void Emit(std::string_view bytes);
  std::string Colours() const;

  int tty_fd_ = -1;          // non-blocking
  int64_t deadline_ns_ = 0;  // for the whole text, from its first byte
  uint8_t foreground_ = 7;
  uint8_t background_ = 0;
};

}  // namespace platform
