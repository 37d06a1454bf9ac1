// The display in the terminal that standard output is: over SSH, on a console.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/machine/clock.h"
#include "platform/terminal/cell_renderer.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_guard.h"
#include "platform/terminal/terminal_writer.h"

namespace platform {

// Shows frames as half-block cells in 24-bit colour where COLORTERM says the
// terminal has it, else in the 256-colour palette, and reads keys from raw
// input. Present never blocks: frames the terminal cannot take are dropped.
class TerminalBackend final : public Backend {
 public:
  // clock times the output budget and the Escape wait. Throws PlatformError
  // when standard output is not a terminal.
  explicit TerminalBackend(std::unique_ptr<Clock> clock);
  ~TerminalBackend() override;

  bool RealTime() const override { return true; }
  void OpenGraphics() override;
  void Present(const Frame& frame) override;
  bool PollInput(KeyBuffer& keys) override;
  void CloseGraphics() override;

 private:
  void FollowSize();

  const std::unique_ptr<Clock> clock_;  // before writer_, which uses it
  int fd_ = -1;                         // the terminal, non-blocking, for frames and keys
  std::unique_ptr<TerminalGuard> guard_;
  std::unique_ptr<TerminalWriter> writer_;
  CellRenderer renderer_;
  KeyDecoder decoder_;
  const volatile std::sig_atomic_t& resizes_;
  std::sig_atomic_t resizes_seen_ = 0;
  std::string frame_bytes_;
  std::vector<PcKey> decoded_;
  bool graphics_ = false;
};

// Whether standard output is a terminal the backend can show the display on.
bool TerminalAvailable();

}  // namespace platform
