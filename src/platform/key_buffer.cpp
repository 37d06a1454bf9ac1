/*
 * Queues whole keys but hands out bytes, so Capacity counts a two-byte key once.
 */
#include "platform/key_buffer.h"

namespace platform {

void KeyBuffer::PushCharacter(uint8_t code) {
  if (keys_.size() < Capacity) {
    keys_.push_back({code, 0});
  }
}

void KeyBuffer::PushScanCode(uint8_t scan_code) {
  if (keys_.size() < Capacity) {
    keys_.push_back({0, scan_code});
  }
}

uint8_t KeyBuffer::Fetch() {
  if (pending_scan_code_) {
    const uint8_t scan_code = *pending_scan_code_;
    pending_scan_code_.reset();
    return scan_code;
  }
  if (keys_.empty()) {
    return 0;
  }
  const Key key = keys_.front();
  keys_.pop_front();
  if (key.code == 0) {
    // Held for the next Fetch, ahead of later keys: PushScanCode(72) reads back as 0, then 72.
    pending_scan_code_ = key.scan_code;
  }
  return key.code;
}

}  // namespace platform
