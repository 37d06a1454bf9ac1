// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "platform/platform_error.h"
#include "platform/posix/fatal_exit.h"
#include "platform/posix/signals.h"
#include "platform/posix/write_all.h"
#include "platform/terminal/answer_filter.h"

namespace platform {

namespace {

// Alternate screen, hidden cursor, no autowrap (so the bottom-right cell never scrolls).
constexpr std::string_view EnterSequence = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// CAN first: it ends any escape sequence that an unfinished frame left open,
// and so does the end of a synchronized update that it may have begun.
constexpr std::string_view CancelSequence = "\x18\x1b[?2026l";
constexpr std::string_view RestoreSequence = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// How long the modes and the screen may take to go back before they are given
// up on: a terminal whose reader has stopped takes nothing.
constexpr int64_t RestoreWaitNs = 300'000'000;

struct SavedTerminal {
  int fd = -1;
  termios modes{};
  volatile int flags = 0;  // of the open file description, which the shell may share
  volatile std::sig_atomic_t entered = 0;
};

SavedTerminal saved;
// Static storage, so that a signal handler can send it.
std::array<char, 64> leave_bytes{};
size_t leave_size = 0;
volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t answers_owed = 0;

void OnStop(int) {
  stop_requested = 1;
}

void RestoreWithin(int64_t wait_ns) {
  if (saved.entered == 0) {
    return;
  }
  saved.entered = 0;
  const int64_t deadline_ns = MonotonicNowNs() + wait_ns;
  // The modes first: they never wait, and the terminal's input is the user's again.
  tcsetattr(saved.fd, TCSANOW, &saved.modes);
  if (WriteBefore(saved.fd, CancelSequence, deadline_ns) &&
      WriteBefore(saved.fd, std::string_view(leave_bytes.data(), leave_size), deadline_ns)) {
    WriteBefore(saved.fd, RestoreSequence, deadline_ns);
  }
  fcntl(saved.fd, F_SETFL, saved.flags);
}

void RestoreAtExit() {
  TerminalGuard::Restore();
}

constexpr int64_t NsPerMs = 1'000'000;

// Reads and drops the terminal's input until the answers owed have come or
// wait_ns has passed. Still in raw mode: an answer is read without waiting
// for a line end, and nothing is echoed.
void SwallowAnswersWithin(int64_t wait_ns) {
  const int64_t deadline_ns = MonotonicNowNs() + wait_ns;
  int owed = answers_owed;
  size_t matched = 0;
  std::array<char, 256> bytes{};
  while (owed > 0) {
    const int64_t left_ns = deadline_ns - MonotonicNowNs();
    if (left_ns <= 0) {
      return;
    }
    pollfd readable{saved.fd, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>((left_ns + NsPerMs - 1) / NsPerMs)) < 0 &&
        errno != EINTR) {
      return;
    }
    const ssize_t count = read(saved.fd, bytes.data(), bytes.size());
    if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) {
      return;
    }
    for (ssize_t i = 0; i < count; ++i) {
      const char byte = bytes[static_cast<size_t>(i)];
      if (FitsStatusAnswer(matched, byte)) {
        if (++matched == StatusAnswerBytes) {
          --owed;
          matched = 0;
        }
      } else {
        matched = FitsStatusAnswer(0, byte) ? 1 : 0;
      }
    }
  }
}

// Ending now leaves no time for the screen, but some for the answers the
// terminal owes, which would otherwise arrive at the shell's prompt.
void RestoreAtOnce() {
  if (saved.entered != 0) {
    const int saved_errno = errno;
    SwallowAnswersWithin(TerminalGuard::AtOnceAnswerWaitNs);
    errno = saved_errno;
  }
  RestoreWithin(0);
}

}  // namespace

TerminalGuard::TerminalGuard(int fd) {
  if (isatty(fd) == 0) {
    throw PlatformError("the terminal's descriptor is no terminal");
  }
  saved.fd = fd;
  static const bool registered = std::atexit(RestoreAtExit) == 0;
  static_cast<void>(registered);
  AddFatalExitHook(RestoreAtOnce);
  InstallSignalHandler(SIGTSTP, OnStop);
}

TerminalGuard::~TerminalGuard() {
  std::signal(SIGTSTP, SIG_DFL);
  Restore();
  saved.fd = -1;
}

void TerminalGuard::Enter() {
  if (saved.entered != 0 || tcgetattr(saved.fd, &saved.modes) != 0) {
    return;
  }
  termios raw = saved.modes;
  // Keys arrive as bytes: no echo, no line editing, no flow control, Enter as
  // carriage return. ISIG stays on, so Ctrl+C, Ctrl+\ and Ctrl+Z (or whatever
  // the user bound with stty) keep their terminal meanings as signals and never
  // reach the display as keys; NOFLSH, so that such a signal discards neither
  // a question on its way to the terminal nor an answer on its way back, and
  // the answers can be taken in before the shell has the terminal again.
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= NOFLSH;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  saved.flags = fcntl(saved.fd, F_GETFL);
  saved.entered = 1;
  fcntl(saved.fd, F_SETFL, saved.flags | O_NONBLOCK);
  tcsetattr(saved.fd, TCSANOW, &raw);
  WriteBefore(saved.fd, EnterSequence, MonotonicNowNs() + RestoreWaitNs);
}

bool TerminalGuard::StopRequested() {
  return stop_requested != 0;
}

void TerminalGuard::StopAndContinue() {
  stop_requested = 0;
  Restore();
  std::signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  InstallSignalHandler(SIGTSTP, OnStop);
  Enter();
}

void TerminalGuard::SetLeaveSequence(std::string_view bytes) {
  leave_size = 0;
  const size_t size = std::min(bytes.size(), leave_bytes.size());
  std::copy_n(bytes.begin(), size, leave_bytes.begin());
  leave_size = size;
}

void TerminalGuard::OweAnswers(int count) {
  answers_owed = count;
}

void TerminalGuard::Restore() {
  RestoreWithin(RestoreWaitNs);
}

}  // namespace platform
