// SPDX-License-Identifier: MIT
// Ctrl+C, Ctrl+Break, the console's close and the end of the session on
// Windows, and a crash: the paths a quit signal and a fatal one take on Linux.
#include <windows.h>

#include "platform/posix/fatal_exit.h"
#include "platform/posix/signals.h"
#include "platform/win32/quit_wake.h"

namespace platform {

namespace {

// Windows ends a process whose console is closed once its handler has taken
// this long; the exit screen and the recording's commit need far less.
constexpr DWORD CloseGraceMs = 4000;

volatile std::sig_atomic_t quit_signalled = 0;

HANDLE CreateQuitWake() {
  HANDLE const event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (event == nullptr) {
    ExitProcess(127);
  }
  return event;
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (quit_signalled != 0) {
    // Asked again while the exit screen is under way: the process ends at
    // once, after only the work that cannot wait.
    RunFatalExitHooks();
    ExitProcess(STATUS_CONTROL_C_EXIT);
  }
  quit_signalled = 1;
  SetEvent(QuitWakeEvent());
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // Returning lets Windows end the process: the main thread gets the
    // grace time to end it through the exit screen first.
    Sleep(CloseGraceMs);
    RunFatalExitHooks();
  }
  return TRUE;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  RunFatalExitHooks();
  return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int) {
  RunFatalExitHooks();
}

}  // namespace

void* QuitWakeEvent() {
  static HANDLE const event = CreateQuitWake();
  return event;
}

void InstallSignalHandler(int signal_number, void (*handler)(int), int) {
  std::signal(signal_number, handler);
}

const volatile std::sig_atomic_t& InstallQuitSignals() {
  QuitWakeEvent();
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  return quit_signalled;
}

// A crash is an exception no one handles; abort() raises SIGABRT, whose
// default then ends the process once the handler returns.
void InstallFatalSignals() {
  SetUnhandledExceptionFilter(OnCrash);
  std::signal(SIGABRT, OnAbort);
}

}  // namespace platform
