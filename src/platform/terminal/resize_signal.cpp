// SPDX-License-Identifier: MIT
#include "platform/terminal/resize_signal.h"

#include "platform/posix/signals.h"

namespace platform {

namespace {

// Counts resizes in a handler that does nothing else; callers get a const reference to the live
// count to compare with.
volatile std::sig_atomic_t resize_count = 0;

void OnResize(int) {
  resize_count = resize_count + 1;
}

}  // namespace

const volatile std::sig_atomic_t& InstallResizeSignal() {
  InstallSignalHandler(SIGWINCH, OnResize);
  return resize_count;
}

}  // namespace platform
