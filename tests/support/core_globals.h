// SPDX-License-Identifier: MIT
// The display's globals as a test found them, put back when the test ends,
// also when one of its assertions failed, so that no state leaks into the next.
#pragma once

#include <array>
#include <cstdint>

#include "app/run_state.h"
#include "palette/palette.h"
#include "screen/services.h"

class CoreGlobals {
 public:
  CoreGlobals()
      : frame_buffer_(FrameBuffer),
        palette_(Palette),
        update_divisor_(UpdateDivisor),
        update_phase_(UpdatePhase),
        scheme_index_(SchemeIndex),
        last_key_(LastKey) {}
  CoreGlobals(const CoreGlobals&) = delete;
  CoreGlobals& operator=(const CoreGlobals&) = delete;
  ~CoreGlobals() {
    FrameBuffer = frame_buffer_;
    Palette = palette_;
    UpdateDivisor = update_divisor_;
    UpdatePhase = update_phase_;
    SchemeIndex = scheme_index_;
    LastKey = last_key_;
  }

 private:
  const std::array<uint8_t, FrameBufferBytes> frame_buffer_;
  const PaletteBlock palette_;
  const int16_t update_divisor_;
  const int16_t update_phase_;
  const int16_t scheme_index_;
  const uint8_t last_key_;
};
