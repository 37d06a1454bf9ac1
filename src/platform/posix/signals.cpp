// SPDX-License-Identifier: MIT
#include "platform/posix/signals.h"

#include <array>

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

// Every signal whose default action ends the process and that the run does
// not take otherwise (the quit signals end it through the exit screen, SIGPIPE
// is ignored); the real-time signals are added by InstallFatalSignals.
constexpr std::array FatalSignals = {SIGSEGV, SIGABRT, SIGBUS,    SIGFPE,  SIGILL,  SIGTRAP,
                                     SIGSYS,  SIGXCPU, SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM,
                                     SIGPROF, SIGPWR,  SIGSTKFLT, SIGIO};

void OnFatalSignal(int signal_number) {
  RunFatalExitHooks();
  // The action is back to the default (SA_RESETHAND) and the signal blocked
  // until the handler returns: then it ends the process as it would have. A
  // fault comes again from the same instruction, to the same end.
  raise(signal_number);
}

// Whoever started us may have ignored a signal on purpose (nohup): it stays so.
bool IgnoredAtStart(int signal_number) {
  struct sigaction action {};
  sigaction(signal_number, nullptr, &action);
  return action.sa_handler == SIG_IGN;
}

void InstallFatal(int signal_number) {
  if (!IgnoredAtStart(signal_number)) {
    InstallSignalHandler(signal_number, OnFatalSignal, SA_RESETHAND);
  }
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
  if (!IgnoredAtStart(SIGHUP)) {
    InstallSignalHandler(SIGHUP, OnQuitSignal);
  }
  return quit_signalled;
}

bool QuitSignalled() {
  return quit_signalled != 0;
}

void InstallFatalSignals() {
  // A write past the file size limit then fails with EFBIG, as on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  for (const int signal_number : FatalSignals) {
    InstallFatal(signal_number);
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    InstallFatal(signal_number);
  }
}

}  // namespace platform
