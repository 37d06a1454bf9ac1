// SPDX-License-Identifier: MIT
// Writes the frames of a run to a file, whatever backend shows them.
#pragma once

#include "platform/machine/frame.h"
#include "platform/platform_error.h"

namespace platform {

class Recorder {
 public:
  Recorder() = default;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  virtual ~Recorder() = default;

  // Every frame shown, in order; ticks skip where a delay outlasted one.
  // Throws PlatformError when the output cannot be written.
  virtual void AddFrame(const Frame& frame) = 0;
  // After the last frame: completes the output under its final name.
  virtual void Finish() = 0;
};

}  // namespace platform
