// SPDX-License-Identifier: MIT
#include "platform/console/ansi_console.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/platform_error.h"
#include "platform/posix/standard_streams.h"
#include "platform/posix/write_all.h"

namespace platform {

namespace {

// How long the whole credit screen may take to reach the terminal before the
// rest of it is given up on: a terminal whose reader has stopped takes nothing.
constexpr int64_t WriteWaitNs = 300'000'000;

// PC text colours 0..7 in ANSI's order of colour numbers.
constexpr std::array<int, 8> AnsiOfPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

AnsiConsole::AnsiConsole() {
  tty_fd_ = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

AnsiConsole::~AnsiConsole() {
  if (tty_fd_ >= 0) {
    close(tty_fd_);
  }
}

std::string AnsiConsole::Colours() const {
  const int foreground = AnsiOfPcColour[foreground_ & 7] + ((foreground_ & 8) ? 90 : 30);
  const int background = AnsiOfPcColour[background_ & 7] + 40;
  return "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background) + "m";
}

void AnsiConsole::Emit(std::string_view bytes) {
  if (HasTerminal()) {
    if (deadline_ns_ == 0) {
      deadline_ns_ = MonotonicNowNs() + WriteWaitNs;
    }
    WriteBefore(tty_fd_, bytes, deadline_ns_);
  } else {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  }
}

void AnsiConsole::Clear() {
  if (HasTerminal()) {
    Emit(Colours() + "\x1b[2J\x1b[H");
  }
}

void AnsiConsole::Write(std::string_view text) {
  if (HasTerminal()) {
    Emit(Colours());
  }
  Emit(text);
}

void AnsiConsole::EndLine() {
  Emit("\n");
}

void AnsiConsole::Finish() {
  if (HasTerminal()) {
    // The screen below the credits is the terminal's own again, in its own
    // colours, light or dark, rather than the black the credits were cleared in.
    Emit("\x1b[0m\x1b[J");
    tcflush(tty_fd_, TCIFLUSH);
  } else {
    const std::optional<std::string> failure = StandardOutputFailure();
    if (isatty(STDIN_FILENO)) {
      tcflush(STDIN_FILENO, TCIFLUSH);
    }
    if (failure) {
      throw PlatformError(*failure);
    }
  }
}

}  // namespace platform
