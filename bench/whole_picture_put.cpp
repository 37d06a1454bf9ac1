// SPDX-License-Identifier: MIT
// What the X server spends copying the whole picture every tick: puts a
// picture of the size vgaflow --root shows on the root window of $DISPLAY,
// whole, at the VGA's rate, as many times as asked; bench/xserver_bench.sh
// runs it beside vgaflow --root. The pixels do not matter to the copy.
#include <X11/Xlib.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/picture/picture_fit.h"
#include "platform/window/x11_image.h"

namespace {

// The VGA's refresh, 25.175 MHz / (800 x 449), as a tick in nanoseconds.
constexpr double TickNs = 1e9 * 800 * 449 / 25'175'000;

}  // namespace

int main(int argc, char** argv) {
  const long frames = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
  Display* const display = XOpenDisplay(nullptr);
  if (frames <= 0 || display == nullptr) {
    std::fprintf(stderr, "usage: DISPLAY=... whole_picture_put FRAMES\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  const platform::Rect picture = platform::FitPicture(
      DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display)),
      platform::PictureShape{});
  // Freed before the display is closed.
  auto image = std::make_unique<platform::X11Image>(display, root, picture.width, picture.height);
  std::memset(image->Pixels(), 0x5A, static_cast<size_t>(image->PitchBytes()) * picture.height);
  GC gc = XCreateGC(display, root, 0, nullptr);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (long frame = 0; frame < frames; ++frame) {
    image->Put(root, gc, picture.left, picture.top, {0, picture.height, 0, picture.width});
    XSync(display, False);
    const long step_ns =
        static_cast<long>(TickNs * (frame + 1)) - static_cast<long>(TickNs * frame);
    next.tv_nsec += step_ns;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    int slept = 0;
    while ((slept = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr)) == EINTR) {
    }
    if (slept != 0) {
      std::fprintf(stderr, "whole_picture_put: the wait for the next tick failed\n");
      return 1;
    }
  }
  image.reset();
  XFreeGC(display, gc);
  XCloseDisplay(display);
  return 0;
}
