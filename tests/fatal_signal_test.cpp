// SPDX-License-Identifier: MIT
// Signals that end the process, sent while the display runs on a real
// pseudo-terminal and records: each one gives the terminal back (its modes
// and the normal screen), removes the staged recording, and ends the process
// by that signal. Two quit signals in quick succession during a numbered PNG
// series never leave a staged file either.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_directory.h"
#include "support/terminal_child.h"

namespace {

namespace fs = std::filesystem;

constexpr auto Patience = std::chrono::seconds(20);
constexpr auto PollPeriod = std::chrono::milliseconds(10);
constexpr std::string_view AlternateScreen = "\x1b[?1049h";
constexpr std::string_view NormalScreen = "\x1b[?1049l";

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(PollPeriod);
  }
  return true;
}

std::vector<std::string> Staged(const fs::path& folder) {
  std::vector<std::string> staged;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".vgaflow-")) {
      staged.push_back(entry.path().filename().string());
    }
  }
  return staged;
}

struct FatalCase {
  std::string name;
  int signal_number;
};

void PrintTo(const FatalCase& fatal, std::ostream* out) {
  *out << fatal.name;
}

class FatalSignalTest : public testing::TestWithParam<FatalCase> {};

TEST_P(FatalSignalTest, GivesTheTerminalBackRemovesTheStagedFileAndEndsByIt) {
  const FatalCase& fatal = GetParam();
  const ScratchDirectory directory;
  TerminalChild child({VGAFLOW_BINARY, "--backend=terminal", "--terminal=blocks",
                       "--record=" + (directory / "out.gif")},
                      {"COLORTERM=truecolor"});
  child.AnswerStatusReports();
  ASSERT_TRUE(child.WaitForTerminal("\u2580", Patience)) << child.Errors();
  ASSERT_EQ(Staged(directory.Path()).size(), 1U) << "the recording is not under way";
  kill(child.Pid(), fatal.signal_number);
  ASSERT_TRUE(WaitUntil([&] {
    child.ReadMore(PollPeriod);
    return !child.Running();
  })) << "still running";
  child.ReadMore(PollPeriod);

  const std::optional<int> status = child.WaitStatus();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == fatal.signal_number)
      << "wait status " << *status;
  const termios modes = child.Modes();
  EXPECT_NE(modes.c_lflag & ECHO, 0U) << "echo left off";
  EXPECT_NE(modes.c_lflag & ICANON, 0U) << "line editing left off";
  const std::string& terminal = child.Terminal();
  EXPECT_NE(terminal.rfind(NormalScreen), std::string::npos) << "the alternate screen stays";
  EXPECT_GT(terminal.rfind(NormalScreen), terminal.rfind(AlternateScreen))
      << "the alternate screen stays";
  EXPECT_EQ(Staged(directory.Path()), std::vector<std::string>{}) << "a staged file is left";
  EXPECT_FALSE(fs::exists(directory / "out.gif"));
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalTest,
                         testing::Values(FatalCase{"Usr1", SIGUSR1}, FatalCase{"Usr2", SIGUSR2},
                                         FatalCase{"Alrm", SIGALRM}, FatalCase{"Prof", SIGPROF},
                                         FatalCase{"Vtalrm", SIGVTALRM}, FatalCase{"Pwr", SIGPWR},
                                         FatalCase{"Xcpu", SIGXCPU},
                                         FatalCase{"Realtime", SIGRTMIN + 3},
                                         FatalCase{"Abrt", SIGABRT}, FatalCase{"Segv", SIGSEGV},
                                         FatalCase{"Bus", SIGBUS}),
                         [](const testing::TestParamInfo<FatalCase>& info) {
                           return info.param.name;
                         });

// The second of two quit signals ends the process at once: whenever it comes
// while numbered frames are made and renamed one after another, the staged
// file under way is removed with it. Two kinds are sent, back to back, since
// two of a kind merge into one while the first is pending; each run sends the
// pair a little later into the series than the one before, and a run whose
// first signal ended it through the exit screen before the second came is as
// clean.
TEST(QuickQuitSignals, DuringANumberedSeriesLeaveNoStagedFile) {
  constexpr int Runs = 40;
  for (int run = 0; run < Runs; ++run) {
    const ScratchDirectory directory;
    ChildProcess child({"--backend=headless", "--start-time=12:00:00.00", "--frames=100000",
                        "--verbose", "--record=" + (directory / "f%05d.png")});
    ASSERT_TRUE(child.WaitForErr(" figure 1")) << "the run ended before its first figure";
    // Not a wait for anything: each run's pair comes at another point of the series.
    std::this_thread::sleep_for(std::chrono::microseconds(run * 250));
    child.Signal(SIGTERM);
    child.Signal(SIGINT);
    const ProgramResult result = child.Finish();
    EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 128 + SIGINT ||
                result.exit_code == 128 + SIGTERM)
        << "exit " << result.exit_code << ": " << result.err;
    ASSERT_EQ(Staged(directory.Path()), std::vector<std::string>{}) << "in run " << run;
  }
}

}  // namespace
