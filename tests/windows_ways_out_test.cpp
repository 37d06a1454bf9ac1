// SPDX-License-Identifier: MIT
// The Windows ends of a run that leave no chance to unwind: a crash and
// abort() run the fatal-exit hooks before Windows ends the process with the
// crash's own status; Ctrl+C asks the run to end and wakes the clock, and a
// second one runs the hooks and ends the process at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/posix/fatal_exit.h"
#include "platform/posix/signals.h"
#include "platform/win32/quit_wake.h"

namespace {

// Where the test reads what the child said, kept when the child takes a console of its own.
HANDLE said_to = nullptr;

void SayTheHookRan() {
  constexpr char Said[] = "hook ran\n";
  DWORD written = 0;
  WriteFile(said_to != nullptr ? said_to : GetStdHandle(STD_ERROR_HANDLE), Said, sizeof Said - 1,
            &written, nullptr);
}

void WriteThroughNull() {
  *static_cast<volatile int*>(nullptr) = 1;
}

void Abort() {
  std::abort();
}

struct Crash {
  const char* name;
  void (*crash)();
  DWORD status;
};

void PrintTo(const Crash& crash, std::ostream* out) {
  *out << crash.name;
}

class CrashTest : public testing::TestWithParam<Crash> {};

TEST_P(CrashTest, RunsTheFatalExitHooksAndEndsWithItsStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::InstallFatalSignals();
        platform::AddFatalExitHook(SayTheHookRan);
        GetParam().crash();
      },
      testing::ExitedWithCode(static_cast<int>(GetParam().status)), "hook ran");
}

INSTANTIATE_TEST_SUITE_P(EachCrash, CrashTest,
                         testing::Values(Crash{"AccessViolation", WriteThroughNull,
                                               static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)},
                                         Crash{"Abort", Abort, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Wine gives a program whose output is no terminal no console, and a
// console's Ctrl+Break never reaches the handler there: the child takes a
// console of its own and sends itself Ctrl+C, twice.
void QuitTwiceByControlC() {
  said_to = GetStdHandle(STD_ERROR_HANDLE);
  FreeConsole();
  if (AllocConsole() == 0) {
    std::exit(1);
  }
  const volatile std::sig_atomic_t& quit = platform::InstallQuitSignals();
  platform::AddFatalExitHook(SayTheHookRan);
  if (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) == 0 ||
      WaitForSingleObject(platform::QuitWakeEvent(), 10000) != WAIT_OBJECT_0 || quit == 0) {
    std::exit(2);
  }
  GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  Sleep(10000);
  std::exit(3);
}

TEST(ControlC, WakesTheClockThenASecondOneRunsTheHooksAndEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(QuitTwiceByControlC(),
              testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "hook ran");
}

}  // namespace
