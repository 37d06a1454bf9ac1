// SPDX-License-Identifier: MIT
#include "platform/window/x11_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "platform/platform_error.h"
#include "platform/window/x11_errors.h"

namespace platform {

// XShmCreateImage keeps a pointer to info inside the image, so the struct must stay at one address
// while the image lives; moving the unique_ptr leaves it there.
struct X11Image::Segment {
  XShmSegmentInfo info{};
};

namespace {

// The image in memory shared with the server, or null (and nothing held) when
// the server cannot use one.
XImage* CreateShared(Display* display, Visual* visual, int depth, int32_t width, int32_t height,
                     XShmSegmentInfo& info) {
  if (!XShmQueryExtension(display)) {
    return nullptr;
  }
  // Makes only the header, without pixels, because its bytes_per_line is needed to size the
  // segment: 400 rows of 2560 bytes ask for 1,024,000 bytes.
  XImage* const image =
      XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &info,
                      static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image == nullptr) {
    return nullptr;
  }
  const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
  info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (info.shmid < 0) {
    XDestroyImage(image);
    return nullptr;
  }
  info.shmaddr = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  // Marked for removal at once, so that the memory goes once both sides have
  // detached, also when the process is killed.
  shmctl(info.shmid, IPC_RMID, nullptr);
  // shmat's way of saying it failed.
  if (info.shmaddr == reinterpret_cast<char*>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    XDestroyImage(image);
    return nullptr;
  }
  image->data = info.shmaddr;
  info.readOnly = False;
  // A server on another machine, or one that may not read this process's
  // memory, refuses the attach with an error instead of a reply.
  SyncAndTakeX11Error(display);
  // Any error left from earlier requests was taken just above, so the one read next belongs to the
  // attach.
  XShmAttach(display, &info);
  if (SyncAndTakeX11Error(display) != Success) {
    // Cleared so that the image no longer points at memory that shmdt, not free(), has to release.
    image->data = nullptr;
    XDestroyImage(image);
    shmdt(info.shmaddr);
    return nullptr;
  }
  return image;
}

XImage* CreatePlain(Display* display, Visual* visual, int depth, int32_t width, int32_t height) {
  XImage* const image =
      XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                   static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image == nullptr) {
    throw PlatformError("cannot make a picture for the X display");
  }
  // XDestroyImage gives the pixels back with free().
  image->data = static_cast<char*>(
      std::calloc(static_cast<size_t>(image->bytes_per_line), static_cast<size_t>(height)));
  if (image->data == nullptr) {
    XDestroyImage(image);
    throw PlatformError("out of memory for the picture");
  }
  return image;
}

}  // namespace

X11Image::X11Image(Display* display, unsigned long window, int32_t width, int32_t height)
    : display_(display) {
  XWindowAttributes attributes{};
  // For a window already destroyed this returns 0 only if KeepX11Errors has run; Xlib's default
  // handler would end the process instead.
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    throw PlatformError("the X window is gone");
  }
  auto segment = std::make_unique<Segment>();
  image_ = CreateShared(display, attributes.visual, attributes.depth, width, height, segment->info);
  // segment_ is set only for a shared image; Put, Release and the pixmap test below choose their
  // path by it.
  if (image_ != nullptr) {
    segment_ = std::move(segment);
  } else {
    image_ = CreatePlain(display, attributes.visual, attributes.depth, width, height);
  }
  if (image_->bits_per_pixel != 32) {
    // The destructor does not run for an object whose constructor throws, so the image is given
    // back here.
    Release();
    throw PlatformError("the display's pixels are not 32 bits wide; use a 24-bit colour display");
  }
  int major = 0;
  int minor = 0;
  Bool pixmaps = False;
  if (segment_ && XShmQueryVersion(display, &major, &minor, &pixmaps) && pixmaps &&
      XShmPixmapFormat(display) == ZPixmap) {
    SyncAndTakeX11Error(display);
    pixmap_ = XShmCreatePixmap(display, window, segment_->info.shmaddr, &segment_->info,
                               static_cast<unsigned>(width), static_cast<unsigned>(height),
                               static_cast<unsigned>(attributes.depth));
    // Xlib picks the pixmap's id itself and returns it before the server has answered, so a
    // refusal shows only in the error; 0 then makes SharedPixmap report none.
    if (SyncAndTakeX11Error(display) != Success) {
      pixmap_ = 0;
    }
  }
}

X11Image::~X11Image() {
  Release();
}

// Each handle is cleared once it is given back, so a second call does nothing.
void X11Image::Release() {
  if (pixmap_ != 0) {
    XFreePixmap(display_, pixmap_);
    pixmap_ = 0;
  }
  if (segment_) {
    XShmDetach(display_, &segment_->info);
    // XShmDetach is only queued; the sync has the server let go of the segment before this process
    // unmaps it.
    XSync(display_, False);
    image_->data = nullptr;
    XDestroyImage(image_);
    shmdt(segment_->info.shmaddr);
    segment_.reset();
  } else if (image_ != nullptr) {
    XDestroyImage(image_);
  }
  image_ = nullptr;
}

uint8_t* X11Image::Pixels() const {
  return reinterpret_cast<uint8_t*>(image_->data);
}

int32_t X11Image::PitchBytes() const {
  return image_->bytes_per_line;
}

// The area's right and bottom are exclusive, and (x, y) shifts it: columns 10 to 30 and rows 5 to
// 8 at (100, 50) become 20 x 3 pixels at (110, 55).
void X11Image::Put(unsigned long drawable, GC gc, int32_t x, int32_t y,
                   const FrameScaler::Band& area) const {
  const auto width = static_cast<unsigned>(area.right - area.left);
  const auto height = static_cast<unsigned>(area.bottom - area.top);
  if (segment_) {
    XShmPutImage(display_, drawable, gc, image_, area.left, area.top, x + area.left, y + area.top,
                 width, height, False);
  } else {
    XPutImage(display_, drawable, gc, image_, area.left, area.top, x + area.left, y + area.top,
              width, height);
  }
}

}  // namespace platform
