// SPDX-License-Identifier: MIT
// Where the emulated display is shown and where its keys come from.
#pragma once

#include "platform/console/text_display.h"
#include "platform/machine/frame.h"
#include "platform/machine/key_buffer.h"

namespace platform {

class Backend {
 public:
  Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  virtual ~Backend() = default;

  // Whether the run is paced by real time; headless runs use a virtual clock.
  virtual bool RealTime() const = 0;
  // The graphics mode was set: show a black screen.
  virtual void OpenGraphics() = 0;
  // At every tick, in order: show this frame. Must not block for long, since
  // the clock runs on.
  virtual void Present(const Frame& frame) = 0;
  // At every tick and key test: move waiting input into keys. Returns true
  // when the user asked to quit (closed the window, hung up).
  virtual bool PollInput(KeyBuffer& keys) = 0;
  // The text mode was set: give the screen back before the credits are written.
  virtual void CloseGraphics() = 0;
  // Asked once at start-up when the credits are to be shown on this backend's
  // own screen, which then stays open after CloseGraphics to show them. Null
  // when it cannot show text.
  virtual TextDisplay* KeepForText() { return nullptr; }
};

}  // namespace platform
