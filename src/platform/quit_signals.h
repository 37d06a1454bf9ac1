// SIGINT, SIGQUIT, SIGTERM and SIGHUP end the run through the exit screen: the
// handler only sets a flag, which the machine looks at in its next wait or key
// test. In a terminal, Ctrl+C and Ctrl+\ send the first two.
#pragma once

#include <csignal>

namespace platform {

// Installs the handlers (without SA_RESTART, so sleeps wake up) and returns the flag.
const volatile std::sig_atomic_t& InstallQuitSignals();

}  // namespace platform
