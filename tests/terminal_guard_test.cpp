// SPDX-License-Identifier: MIT
// The terminal guard on a pseudo-terminal: the display's modes while it runs,
// and the modes and the screen the user had on every way out, each taken by a
// child process so that the ways that end a process can be taken too.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/posix/fatal_exit.h"
#include "platform/posix/signals.h"
#include "platform/terminal/terminal_guard.h"
#include "support/read_available.h"

namespace {

using platform::TerminalGuard;

constexpr std::string_view EnterBytes = "\x1b[?1049h\x1b[?25l\x1b[?7l";
constexpr std::string_view LeaveBytes = "\x1b_Ga=d\x1b\\";
// The cancel of an unfinished escape sequence and synchronized update, the
// leave sequence, then the attributes, autowrap, cursor and main screen back.
const std::string RestoreBytes =
    "\x18\x1b[?2026l" + std::string(LeaveBytes) + "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// A pseudo-terminal in a mode of the user's own: line editing on, but no
// echo and ^G as the interrupt key, so that giving back its defaults would show.
struct Pty {
  Pty() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      return;
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
    tcgetattr(slave, &users_modes);
    users_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    users_modes.c_cc[VINTR] = '\a';
    tcsetattr(slave, TCSANOW, &users_modes);
    tcgetattr(slave, &users_modes);
    path = ttyname(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  ~Pty() {
    close(master);
    close(slave);
  }

  termios Modes() const {
    termios modes{};
    tcgetattr(slave, &modes);
    return modes;
  }

  // What the display wrote to the terminal, as far as it is there.
  std::string Shown() const { return ReadAvailable(master); }

  int master = -1;
  int slave = -1;
  termios users_modes{};
  std::string path;
};

// A descriptor of the terminal as a shell hands it on: blocking, and shared
// with whoever else holds it.
struct GivenDescriptor {
  explicit GivenDescriptor(const std::string& path)
      : fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  GivenDescriptor(const GivenDescriptor&) = delete;
  GivenDescriptor& operator=(const GivenDescriptor&) = delete;
  ~GivenDescriptor() { close(fd); }
  const int fd;
};

void ExpectSameModes(const termios& shown, const termios& wanted) {
  EXPECT_EQ(shown.c_iflag, wanted.c_iflag);
  EXPECT_EQ(shown.c_oflag, wanted.c_oflag);
  EXPECT_EQ(shown.c_cflag, wanted.c_cflag);
  EXPECT_EQ(shown.c_lflag, wanted.c_lflag);
  for (size_t i = 0; i < NCCS; ++i) {
    EXPECT_EQ(shown.c_cc[i], wanted.c_cc[i]) << "control character " << i;
  }
}

// The modes of the display: bytes as typed, nothing echoed or edited, no flow
// control, and the signal keys still signals.
void ExpectDisplayModes(const termios& modes) {
  EXPECT_EQ(modes.c_lflag & (ECHO | ECHONL | ICANON | IEXTEN), 0u);
  EXPECT_NE(modes.c_lflag & ISIG, 0u) << "Ctrl+C would reach the display as a key";
  EXPECT_NE(modes.c_lflag & NOFLSH, 0u) << "Ctrl+C would discard the answers on their way";
  EXPECT_EQ(modes.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT), 0u);
  EXPECT_EQ(modes.c_cc[VMIN], 1);
  EXPECT_EQ(modes.c_cc[VTIME], 0);
}

enum class WayOut { Restore, Destructor, Exit, CrashSignal, FatalExit };

struct Ending {
  const char* name;
  WayOut way;
  int signal_number;  // the child's end by a signal, or 0 for exit status 0
};

void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

[[noreturn]] void RunDisplayChild(const std::string& path, WayOut way, int entered_fd, int go_fd) {
  char go = 0;
  {
    const GivenDescriptor terminal(path);
    TerminalGuard guard(terminal.fd);
    TerminalGuard::SetLeaveSequence(LeaveBytes);
    guard.Enter();
    if (write(entered_fd, "e", 1) != 1 || read(go_fd, &go, 1) != 1) {
      _exit(3);
    }
    switch (way) {
      case WayOut::Restore:
        TerminalGuard::Restore();
        // Only once: a second restore gives back nothing more.
        TerminalGuard::Restore();
        _exit(0);
      case WayOut::Destructor:
        break;
      case WayOut::Exit:
        std::exit(0);
      case WayOut::CrashSignal:
        // As the program sets them up before the display starts.
        platform::InstallFatalSignals();
        std::raise(SIGSEGV);
        _exit(4);
      case WayOut::FatalExit:
        platform::RunFatalExitHooks();
        _exit(0);
    }
  }
  _exit(0);
}

class TerminalGuardWayOut : public testing::TestWithParam<Ending> {};

TEST_P(TerminalGuardWayOut, GivesBackTheUsersModes) {
  const Ending& ending = GetParam();
  Pty pty;
  ASSERT_GE(pty.master, 0) << "no pseudo-terminal";
  std::array<int, 2> entered{};
  std::array<int, 2> go{};
  ASSERT_EQ(pipe(entered.data()), 0);
  ASSERT_EQ(pipe(go.data()), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RunDisplayChild(pty.path, ending.way, entered[1], go[0]);
  }
  close(entered[1]);
  close(go[0]);
  char byte = 0;
  ASSERT_EQ(read(entered[0], &byte, 1), 1) << "the child never entered";
  ExpectDisplayModes(pty.Modes());
  EXPECT_EQ(pty.Shown(), EnterBytes);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(entered[0]);
  close(go[1]);

  if (ending.signal_number != 0) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "the crash did not end the child by its signal";
    EXPECT_EQ(WTERMSIG(status), ending.signal_number);
  } else {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ExpectSameModes(pty.Modes(), pty.users_modes);
  EXPECT_EQ(pty.Shown(), RestoreBytes);
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalGuardWayOut,
                         testing::Values(Ending{"Restore", WayOut::Restore, 0},
                                         Ending{"Destructor", WayOut::Destructor, 0},
                                         Ending{"Exit", WayOut::Exit, 0},
                                         Ending{"CrashSignal", WayOut::CrashSignal, SIGSEGV},
                                         Ending{"FatalExit", WayOut::FatalExit, 0}),
                         [](const testing::TestParamInfo<Ending>& info) {
                           return info.param.name;
                         });

// Ends and reaps a child that was not reaped.
struct Reaper {
  explicit Reaper(pid_t child) : pid(child) {}
  Reaper(const Reaper&) = delete;
  Reaper& operator=(const Reaper&) = delete;
  ~Reaper() {
    if (!reaped) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  const pid_t pid;
  bool reaped = false;
};

// A stop gives the user's modes and screen back for as long as the display is
// stopped, and the display's again once it continues.
TEST(TerminalGuard, GivesTheTerminalBackWhileStopped) {
  Pty pty;
  ASSERT_GE(pty.master, 0) << "no pseudo-terminal";
  std::array<int, 2> continued{};
  ASSERT_EQ(pipe(continued.data()), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own whose parent can continue it, as a job-control
    // shell's job: the system stops it instead of discarding the stop.
    setpgid(0, 0);
    const GivenDescriptor terminal(pty.path);
    TerminalGuard guard(terminal.fd);
    TerminalGuard::SetLeaveSequence(LeaveBytes);
    guard.Enter();
    guard.StopAndContinue();
    _exit(write(continued[1], "c", 1) == 1 ? 0 : 3);
  }
  close(continued[1]);
  // Whatever fails below, the child is not left behind, stopped or running.
  Reaper reaper{child};
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the child ended instead of stopping";
  ExpectSameModes(pty.Modes(), pty.users_modes);
  EXPECT_EQ(pty.Shown(), std::string(EnterBytes) + RestoreBytes);
  kill(child, SIGCONT);
  char byte = 0;
  ASSERT_EQ(read(continued[0], &byte, 1), 1) << "the child never continued";
  close(continued[0]);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  reaper.reaped = true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ExpectDisplayModes(pty.Modes());
  EXPECT_EQ(pty.Shown(), EnterBytes) << "the display's screen not taken again";
}

// A terminal that reads nothing gets its modes back at once, and the restore
// gives up on the screen instead of waiting for it.
TEST(TerminalGuard, GivesTheModesBackToATerminalThatReadsNothing) {
  Pty pty;
  ASSERT_GE(pty.master, 0) << "no pseudo-terminal";
  const GivenDescriptor terminal(pty.path);
  const int given_flags = fcntl(terminal.fd, F_GETFL);
  TerminalGuard guard(terminal.fd);
  guard.Enter();
  ExpectDisplayModes(pty.Modes());
  const int filler = open(pty.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'x');
  while (write(filler, block.data(), block.size()) > 0) {
  }
  close(filler);
  TerminalGuard::Restore();
  ExpectSameModes(pty.Modes(), pty.users_modes);
  EXPECT_EQ(fcntl(terminal.fd, F_GETFL), given_flags)
      << "the descriptor stayed non-blocking for whoever shares it";
}

// Without Enter nothing is changed and nothing sent.
TEST(TerminalGuard, LeavesATerminalNeverEnteredAsItWas) {
  Pty pty;
  ASSERT_GE(pty.master, 0) << "no pseudo-terminal";
  {
    const GivenDescriptor terminal(pty.path);
    TerminalGuard guard(terminal.fd);
    TerminalGuard::Restore();
  }
  ExpectSameModes(pty.Modes(), pty.users_modes);
  EXPECT_EQ(pty.Shown(), "");
}

TEST(TerminalGuard, RefusesWhatIsNoTerminal) {
  const GivenDescriptor null("/dev/null");
  EXPECT_THROW(TerminalGuard{null.fd}, std::exception);
}

}  // namespace
