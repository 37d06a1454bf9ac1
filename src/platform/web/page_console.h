// SPDX-License-Identifier: MIT
// The text screen of the exit on the page: 80 x 25 cells in the PC's text
// colours, shown where the canvas was.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/console/text_console.h"

namespace platform {

// Hands every write to the page with its colours; the page keeps the cells.
class PageConsole final : public TextConsole {
 public:
  void SetForeground(uint8_t colour) override { foreground_ = colour; }
  void SetBackground(uint8_t colour) override { background_ = colour; }
  void Clear() override;
  void Write(std::string_view text) override;
  void EndLine() override;
  // Tells the page that the program has ended, so that it drops the keys still
  // queued and takes no more.
  void Finish() override;

 private:
  uint8_t foreground_ = 7;
  uint8_t background_ = 0;
};

}  // namespace platform
