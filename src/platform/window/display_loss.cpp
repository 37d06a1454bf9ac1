// SPDX-License-Identifier: MIT
#include "platform/window/display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <string_view>

#include "platform/posix/fatal_exit.h"
#include "platform/posix/write_all.h"

namespace platform {

namespace {

int OnLostDisplay(Display*) {
  RunFatalExitHooks();
  constexpr std::string_view Line = "vgaflow: the connection to the display was lost\n";
  WriteAll(STDERR_FILENO, Line);
  // Xlib exits with status 1 once this returns.
  return 0;
}

}  // namespace

void EndQuietlyOnLostDisplay() {
  XSetIOErrorHandler(OnLostDisplay);
}

}  // namespace platform
