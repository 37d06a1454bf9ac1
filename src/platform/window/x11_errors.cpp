// SPDX-License-Identifier: MIT
#include "platform/window/x11_errors.h"

#include <X11/Xlib.h>

namespace platform {

namespace {

// Success doubles as "nothing kept yet", so KeepError stores a code only while this holds it.
int first_error = Success;

int KeepError(Display*, XErrorEvent* event) {
  if (first_error == Success) {
    first_error = event->error_code;
  }
  return 0;
}

}  // namespace

void KeepX11Errors() {
  XSetErrorHandler(KeepError);
}

int SyncAndTakeX11Error(Display* display) {
  // Xlib hands errors to KeepError only as it reads from the connection, so this sync must come
  // before first_error is read and cleared.
  XSync(display, False);
  const int error = first_error;
  first_error = Success;
  return error;
}

}  // namespace platform
