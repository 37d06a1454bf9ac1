// SPDX-License-Identifier: MIT
// The text screen of the exit, where the credit rows are written once the
// display has ended.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

class TextConsole {
 public:
  virtual ~TextConsole() = default;

  // PC text attribute colours 0..15, applied to the text written after them.
  virtual void SetForeground(uint8_t colour) = 0;
  virtual void SetBackground(uint8_t colour) = 0;
  // Clears the screen to the background colour and puts the cursor home.
  virtual void Clear() = 0;
  virtual void Write(std::string_view text) = 0;
  virtual void EndLine() = 0;
  // Called once, just before the process exits: leaves the screen as the user
  // should find it and drops input typed meanwhile, so no key reaches the shell.
  // Throws PlatformError when the text could not all be written.
  virtual void Finish() = 0;
};

}  // namespace platform
