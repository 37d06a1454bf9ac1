// SPDX-License-Identifier: MIT
// The text console of a screensaver: the screen belongs to whoever started it,
// so the credits are not written anywhere.
#pragma once

#include "platform/console/text_console.h"

namespace platform {

class SilentConsole final : public TextConsole {
 public:
  void SetForeground(uint8_t) override {}
  void SetBackground(uint8_t) override {}
  void Clear() override {}
  void Write(std::string_view) override {}
  void EndLine() override {}
  void Finish() override {}
};

}  // namespace platform
