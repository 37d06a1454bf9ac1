// SPDX-License-Identifier: MIT
#include "platform/posix/signals.h"

#include "platform/posix/fatal_exit.h"

namespace platform {

namespace {

volatile std::sig_atomic_t quit_signalled = 0;

void OnQuitSignal(int signal_number) {
  if (quit_signalled == 0) {
    quit_signalled = 1;
    return;
  }
  // Asked again while the exit screen is under way: the process ends at once,
  // by the signal, after only the work that cannot wait.
  RunFatalExitHooks();
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

void InstallSignalHandler(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

const volatile std::sig_atomic_t& InstallQuitSignals() {
  InstallSignalHandler(SIGINT, OnQuitSignal);
  InstallSignalHandler(SIGQUIT, OnQuitSignal);
  InstallSignalHandler(SIGTERM, OnQuitSignal);
  // A hang-up ends the run too, unless it was ignored on purpose (nohup).
  struct sigaction hang_up {};
  sigaction(SIGHUP, nullptr, &hang_up);
  if (hang_up.sa_handler != SIG_IGN) {
    InstallSignalHandler(SIGHUP, OnQuitSignal);
  }
  return quit_signalled;
}

}  // namespace platform
