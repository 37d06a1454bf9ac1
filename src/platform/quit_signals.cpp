#include "platform/quit_signals.h"

namespace platform {

namespace {

volatile std::sig_atomic_t quit_signalled = 0;

void OnQuitSignal(int) {
  quit_signalled = 1;
}

}  // namespace

const volatile std::sig_atomic_t& InstallQuitSignals() {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGQUIT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A hang-up ends the run too, unless it was ignored on purpose (nohup).
  struct sigaction hang_up {};
  sigaction(SIGHUP, nullptr, &hang_up);
  if (hang_up.sa_handler != SIG_IGN) {
    sigaction(SIGHUP, &action, nullptr);
  }
  return quit_signalled;
}

}  // namespace platform
