// SPDX-License-Identifier: MIT
// The text console on the display's own screen, as the adapter's text mode
// showed it: the credits are written into 80 x 25 cells, which the screen
// shows once the program finishes, until the user dismisses them.
#pragma once

#include <csignal>
#include <cstdint>

#include "platform/console/text_console.h"
#include "platform/console/text_display.h"

namespace platform {

class TextModeConsole final : public TextConsole {
 public:
  // display shows the cells at Finish; interrupted (SIGINT, SIGTERM) ends that wait.
  TextModeConsole(TextDisplay& display, const volatile std::sig_atomic_t& interrupted);

  void SetForeground(uint8_t colour) override { foreground_ = colour & 0x0F; }
  void SetBackground(uint8_t colour) override { background_ = colour & 0x0F; }
  void Clear() override;
  // Writes at the cursor like the BIOS teletype: wrapping at the last column,
  // scrolling up below the last row.
  void Write(std::string_view text) override;
  void EndLine() override;
  void Finish() override;

  const TextCells& Cells() const { return cells_; }

 private:
  void NextRow();
  uint8_t Attribute() const { return static_cast<uint8_t>(background_ << 4 | foreground_); }

  TextDisplay& display_;
  const volatile std::sig_atomic_t& interrupted_;
  TextCells cells_{};
  int32_t column_ = 0;
  int32_t row_ = 0;
  uint8_t foreground_ = 7;
  uint8_t background_ = 0;
};

}  // namespace platform
