/*
 * Counts SIGWINCH signals in a counter that only the handler writes, so a resize shows as a
 * changed value behind the returned reference.
 */
#include "platform/resize_signal.h"

namespace platform {

namespace {

volatile std::sig_atomic_t resize_count = 0;

void OnResize(int) {
  resize_count = resize_count + 1;
}

}  // namespace

const volatile std::sig_atomic_t& InstallResizeSignal() {
  struct sigaction action {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGWINCH, &action, nullptr);
  return resize_count;
}

}  // namespace platform
