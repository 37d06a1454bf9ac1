// SPDX-License-Identifier: MIT
#include "platform/posix/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <unistd.h>

#include "platform/posix/fatal_exit.h"

namespace {

void SayTheHookRan() {
  constexpr char Said[] = "hook ran\n";
  static_cast<void>(write(STDERR_FILENO, Said, sizeof Said - 1));
}

void QuitAgain() {
  raise(SIGTERM);
}

// The first quit signal asks the run to end; one that comes while exit() is
// already running the static destructors still runs the fatal-exit hooks and
// ends the process by that signal. QuitAgain is registered before the first
// hook, so it runs after every static that the hooks' registration made.
void EndWithASecondQuitDuringExit() {
  std::atexit(QuitAgain);
  static_cast<void>(&platform::InstallQuitSignals());
  platform::AddFatalExitHook(SayTheHookRan);
  raise(SIGTERM);
  std::exit(0);
}

TEST(QuitSignals, ASecondOneDuringExitRunsTheHooksAndEndsByIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(EndWithASecondQuitDuringExit(), testing::KilledBySignal(SIGTERM), "hook ran");
}

}  // namespace
