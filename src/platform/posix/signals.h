// SPDX-License-Identifier: MIT
// Signal handlers the way the platform wants them: nothing masked and without
// SA_RESTART, so that sleeps and reads wake up.
//
// SIGINT, SIGQUIT, SIGTERM and SIGHUP end the run through the exit screen: the
// handler only sets a flag, which the machine looks at in its next wait or key
// test. In a terminal, Ctrl+C and Ctrl+\ send the first two. A second one
// ends the process at once, by that signal, after the fatal exit hooks.
//
// Every other signal whose default ends the process (a crash, SIGUSR1,
// SIGALRM, a real-time signal) runs the fatal exit hooks and then ends it by
// that signal; SIGXFSZ is ignored, so that a write past the file size limit
// fails as any other write does.
#pragma once

#include <csignal>

namespace platform {

// Installs handler for signal_number; flags adds others to the action's.
void InstallSignalHandler(int signal_number, void (*handler)(int), int flags = 0);

// Installs the quit handlers and returns the flag they set.
const volatile std::sig_atomic_t& InstallQuitSignals();

// Whether a quit signal came, for a wait that must not outlast the run's end.
bool QuitSignalled();

// Installs the handlers of the signals that end the process, and ignores SIGXFSZ.
void InstallFatalSignals();

}  // namespace platform
