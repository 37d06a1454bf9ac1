// SPDX-License-Identifier: MIT
// Shows nothing and reads no keys: for recordings and tests, on virtual time.
#pragma once

#include "platform/machine/backend.h"

namespace platform {

class HeadlessBackend final : public Backend {
 public:
  bool RealTime() const override { return false; }
  void OpenGraphics() override {}
  void Present(const Frame&) override {}
  bool PollInput(KeyBuffer&) override { return false; }
  void CloseGraphics() override {}
};

}  // namespace platform
