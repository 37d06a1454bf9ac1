// The keyboard buffer as the PC BIOS kept it: key bytes in order, two for a
// key without a character code.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace platform {

class KeyBuffer {
 public:
  static constexpr size_t Capacity = 15;

  // A key with a character code; dropped when the buffer is full.
  void PushCharacter(uint8_t code);
  // A key without one: read back as 0, then the scan code.
  void PushScanCode(uint8_t scan_code);

  bool Available() const { return pending_scan_code_.has_value() || !keys_.empty(); }
  // The next key byte, or 0 when none waits (callers test Available first).
  uint8_t Fetch();

 private:
  struct Key {
    uint8_t code;
    uint8_t scan_code;
  };
  std::deque<Key> keys_;
  std::optional<uint8_t> pending_scan_code_;
};

}  // namespace platform
