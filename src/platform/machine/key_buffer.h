// SPDX-License-Identifier: MIT
// The keyboard buffer as the PC BIOS kept it: key bytes in order, two for a
// key without a character code; and what its keyboard handler did with the
// keys it took itself (Pause, Print Screen).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/machine/pc_keys.h"

namespace platform {

class KeyBuffer {
 public:
  static constexpr size_t Capacity = 15;

  // Queues a key; dropped when the buffer is full. A key without a character
  // code (code 0) is read back as 0, then its scan code.
  // While paused, the key only ends the pause.
  void Push(PcKey key);
  // Pause holds the machine until the next key (a second Pause is that key);
  // Print Screen is counted until the machine takes it.
  void Push(MachineKey key);

  bool Paused() const { return paused_; }
  // The Print Screen presses since the last call.
  int32_t TakePrintScreens();

  bool Available() const { return pending_scan_code_.has_value() || !keys_.empty(); }
  // The next key byte, or 0 when none waits (callers test Available first).
  uint8_t Fetch();

 private:
  std::deque<PcKey> keys_;
  std::optional<uint8_t> pending_scan_code_;
  bool paused_ = false;
  int32_t print_screens_ = 0;
};

}  // namespace platform
