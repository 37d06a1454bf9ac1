// SPDX-License-Identifier: MIT
// The display in the terminal that standard output is: over SSH, on a console.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/backend.h"
#include "platform/machine/clock.h"
#include "platform/picture/picture_shape.h"
#include "platform/settings.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/picture_renderer.h"
#include "platform/terminal/terminal_abilities.h"
#include "platform/terminal/terminal_guard.h"
#include "platform/terminal/terminal_writer.h"

namespace platform {

// Shows frames exactly where the terminal draws pixels (the kitty graphics
// protocol, sixel), else as half-block cells in 24-bit colour where COLORTERM
// says the terminal has it, else in the 256-colour palette; reads keys from
// raw input. Present never blocks: frames the terminal has not shown yet when
// the next is due are dropped.
class TerminalBackend final : public Backend {
 public:
  // clock times the output budget and the Escape wait; with TerminalChoice::Auto
  // the terminal is asked what it draws; what it told, and at the end how many
  // frames the terminal was sent, go to log when  // that is not null. Throws PlatformError when
  // standard output is not a terminal.
  TerminalBackend(Clock& clock, TerminalChoice choice, PictureShape shape, std::FILE* log);
  ~TerminalBackend() override;

  bool RealTime() const override { return true; }
  void OpenGraphics() override;
  void Present(const Frame& frame) override;
  bool PollInput(KeyBuffer& keys) override;
  void CloseGraphics() override;

 private:
  void FollowSize();
  void Ask(TerminalChoice choice);

  Clock& clock_;
  const PictureShape shape_;
  int fd_ = -1;  // the terminal, for frames and keys, non-blocking while entered
  std::unique_ptr<TerminalGuard> guard_;
  std::unique_ptr<TerminalWriter> writer_;
  std::unique_ptr<PictureRenderer> renderer_;
  TerminalDrawing drawing_ = TerminalDrawing::Blocks;
  // The cell size in pixels, where the terminal told it, for the sizes after a resize.
  int32_t cell_width_ = 0;
  int32_t cell_height_ = 0;
  KeyDecoder decoder_;
  const volatile std::sig_atomic_t& resizes_;
  std::sig_atomic_t resizes_seen_ = 0;
  std::string frame_bytes_;
  std::string key_bytes_;
  std::vector<PcKey> decoded_;
  bool graphics_ = false;
  std::FILE* const log_;
  int64_t opened_ns_ = 0;
  int64_t last_tick_ = 0;
  int64_t frames_sent_ = 0;
};

// Whether standard output is a terminal the backend can show the display on.
bool TerminalAvailable();

}  // namespace platform
