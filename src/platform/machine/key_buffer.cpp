// SPDX-License-Identifier: MIT
#include "platform/machine/key_buffer.h"

#include <utility>

namespace platform {

// Holds whole keys but hands out bytes, so a key with code 0 fills one slot and takes two Fetch
// calls. The pause flag and Print Screen count stay outside the queue.
void KeyBuffer::Push(PcKey key) {
  if (paused_) {
    paused_ = false;
    return;
  }
  if (keys_.size() < Capacity) {
    keys_.push_back(key);
  }
}

void KeyBuffer::Push(MachineKey key) {
  switch (key) {
    case MachineKey::Pause:
      paused_ = !paused_;
      break;
    case MachineKey::PrintScreen:
      ++print_screens_;
      break;
  }
}

int32_t KeyBuffer::TakePrintScreens() {
  return std::exchange(print_screens_, 0);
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
  const PcKey key = keys_.front();
  keys_.pop_front();
  // Extended(0x48) gives 0 now and 0x48 on the next call, ahead of any later key.
  if (key.code == 0) {
    pending_scan_code_ = key.scan;
  }
  return key.code;
}

}  // namespace platform
