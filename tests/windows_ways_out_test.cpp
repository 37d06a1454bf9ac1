// SPDX-License-Identifier: MIT
// The Windows ends of a run that leave no chance to unwind: a crash and
// abort() run the fatal-exit hooks before Windows ends the process with the
// crash's own status.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/posix/fatal_exit.h"
#include "platform/posix/signals.h"

namespace {

void SayTheHookRan() {
  constexpr char Said[] = "hook ran\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), Said, sizeof Said - 1, &written, nullptr);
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

}  // namespace
