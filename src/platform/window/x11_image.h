// SPDX-License-Identifier: MIT
// A 32-bit picture in the X server's own pixel layout, shown in a window with
// XPutImage: in memory shared with the server (MIT-SHM) when the server offers
// it, so that a frame costs no copy over the socket, else in the program's memory.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/window/frame_scaler.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): the name Xlib gives it
struct _XImage;    // NOLINT(bugprone-reserved-identifier): the name Xlib gives it
struct _XGC;       // NOLINT(bugprone-reserved-identifier): the name Xlib gives it

namespace platform {

class X11Image {
 public:
  // width x height pixels in the layout of window; throws PlatformError when
  // the server's pixels for it are not 32 bits wide.
  X11Image(_XDisplay* display, unsigned long window, int32_t width, int32_t height);
  X11Image(const X11Image&) = delete;
  X11Image& operator=(const X11Image&) = delete;
  ~X11Image();

  uint8_t* Pixels() const;
  int32_t PitchBytes() const;
  bool Shared() const { return segment_ != nullptr; }
  // A pixmap of the server's whose pixels are this image's shared memory, so
  // that the server copies from it without a put; 0 when there is none.
  unsigned long SharedPixmap() const { return pixmap_; }

  // Copies the area of the image to drawable, the image's corner at (x, y).
  // With a shared image the server reads the memory after the call returns:
  // the caller syncs before the pixels change again.
  void Put(unsigned long drawable, _XGC* gc, int32_t x, int32_t y,
           const FrameScaler::Band& area) const;

 private:
  void Release();

  _XDisplay* const display_;
  _XImage* image_ = nullptr;
  // The shared memory, attached here and by the server; null for a plain image.
  struct Segment;
  std::unique_ptr<Segment> segment_;
  unsigned long pixmap_ = 0;
};

}  // namespace platform
