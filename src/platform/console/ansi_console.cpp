// SPDX-License-Identifier: MIT
#include "platform/console/ansi_console.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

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

#ifdef _WIN32
// What was typed into the console meanwhile, so that no key reaches the shell.
void DropTypedInput(int) {
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
}
#else
void DropTypedInput(int fd) {
  if (isatty(fd)) {
    tcflush(fd, TCIFLUSH);
  }
}
#endif

}  // namespace

#ifdef _WIN32
namespace {

// The console's output mode before escape sequences were turned on.
DWORD console_mode = 0;

// A console the program was started from, shared with the shell that started
// it; one Windows made for this process alone closes with it, so the credits
// belong in the window instead.
bool SharedConsole() {
  std::array<DWORD, 2> processes{};
  return GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) > 1;
}

}  // namespace

AnsiConsole::AnsiConsole() {
  if (!SharedConsole()) {
    return;
  }
  HANDLE const console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) {
    return;
  }
  if (GetConsoleMode(console, &console_mode) == 0 ||
      SetConsoleMode(console, console_mode | ENABLE_PROCESSED_OUTPUT |
                                  ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
    CloseHandle(console);
    return;
  }
  tty_fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_WRONLY | _O_BINARY);
  if (tty_fd_ < 0) {
    CloseHandle(console);
  }
}

AnsiConsole::~AnsiConsole() {
  if (tty_fd_ >= 0) {
    SetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(tty_fd_)), console_mode);
    _close(tty_fd_);
  }
}
#else
AnsiConsole::AnsiConsole() {
  tty_fd_ = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

AnsiConsole::~AnsiConsole() {
  if (tty_fd_ >= 0) {
    close(tty_fd_);
  }
}
#endif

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
    DropTypedInput(tty_fd_);
  } else {
    const std::optional<std::string> failure = StandardOutputFailure();
    DropTypedInput(0);
    if (failure) {
      throw PlatformError(*failure);
    }
  }
}

}  // namespace platform
