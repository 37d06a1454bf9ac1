// SPDX-License-Identifier: MIT
#include "platform/window/x11_window_backend.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/machine/frame.h"
#include "platform/platform_error.h"
#include "platform/window/display_loss.h"
#include "platform/window/window_id.h"
#include "platform/window/x11_errors.h"

namespace platform {

namespace {

// The shared image grows with the window's area (a 32767-pixel square would
// take gigabytes), so a window larger than the largest scale shows it centred in black.
Rect CappedPicture(int32_t window_width, int32_t window_height, PictureShape shape) {
  const Rect fit = FitPicture(window_width, window_height, shape);
  const int32_t most_width = FrameWidth * MaxPictureScale;
  const int32_t most_height = shape.Height() * MaxPictureScale;
  // Both sides must be within the limit. If the largest picture were 3200 x 2000, a 4000 x 3000
  // window whose fit exceeds it would get that size at left 400, top 500.
  if (fit.width <= most_width && fit.height <= most_height) {
    return fit;
  }
  return {(window_width - most_width) / 2, (window_height - most_height) / 2, most_width,
          most_height};
}

std::string HexId(unsigned long id) {
  // Room enough for a 64-bit id: "0x", 16 digits and the terminator take 19 characters.
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "0x%lx", id);
  return text.data();
}

// The window that xscreensaver made for its hack, if it named one.
std::optional<uint32_t> ScreensaverWindow() {
  const char* const value = std::getenv("XSCREENSAVER_WINDOW");
  // A variable that is set but empty counts as not set; only other text that is no window id is an
  // error.
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  const auto id = ParseWindowId(value);
  if (!id) {
    throw PlatformError("XSCREENSAVER_WINDOW=" + std::string(value) +
                        ": expected a window id such as 0x1e00007");
  }
  return id;
}

// The bit position of an 8-bit colour channel in a pixel value, or -1 when
// the channel is not 8 bits wide.
int ChannelShift(unsigned long mask) {
  // Without this test countr_zero would return the full width of the type, and shifting by that is
  // undefined. A mask of 0xff0000 gives 16; 0xf800 leaves 0x1f after its shift by 11, so it gives
  // -1.
  if (mask == 0) {
    return -1;
  }
  const int shift = std::countr_zero(mask);
  return mask >> shift == 0xff ? shift : -1;
}

}  // namespace

void X11WindowBackend::DisplayCloser::operator()(Display* display) const {
  XCloseDisplay(display);
}

X11WindowBackend::X11WindowBackend(PictureShape shape, std::optional<uint32_t> window_id,
                                   RefreshRate refresh, Clock& clock)
    : clock_(clock), shape_(shape), tick_log_(refresh, clock_) {
  display_.reset(XOpenDisplay(nullptr));
  if (!display_) {
    const char* const name = std::getenv("DISPLAY");
    throw DisplayUnavailable("cannot open the X display " +
                             std::string(name ? name : "(DISPLAY is not set)") + " to draw into");
  }
  EndQuietlyOnLostDisplay();
  // Must precede the first request that names the window: an id from outside may be wrong, and
  // Xlib's default handler would end the process before the error could be thrown.
  KeepX11Errors();
  Display* const display = display_.get();
  std::string what = "the root window";
  window_ = DefaultRootWindow(display);
  // The explicit id wins over the environment, and the root window stays when neither is given.
  // what records where the id came from for the error messages below.
  if (window_id) {
    window_ = *window_id;
    what = "--window-id=" + HexId(window_);
  } else if (const auto screensaver = ScreensaverWindow()) {
    window_ = *screensaver;
    what = "XSCREENSAVER_WINDOW=" + HexId(window_);
  }
  XWindowAttributes attributes{};
  const Status found = XGetWindowAttributes(display, window_, &attributes);
  // The sync also empties the kept error, so that the check at the end of the constructor sees
  // only the requests made after this one.
  if (SyncAndTakeX11Error(display) != Success || found == 0) {
    throw PlatformError(what + ": no such window on the display");
  }
  const Visual& visual = *attributes.visual;
  red_shift_ = ChannelShift(visual.red_mask);
  green_shift_ = ChannelShift(visual.green_mask);
  blue_shift_ = ChannelShift(visual.blue_mask);
  // Present builds pixels by shifting 8-bit channels into place, which is right only for TrueColor
  // with three full channels; a palette or 16-bit window is refused here.
  if (visual.c_class != TrueColor || red_shift_ < 0 || green_shift_ < 0 || blue_shift_ < 0) {
    throw PlatformError(what + ": drawing needs a window of 24-bit colour");
  }
  window_width_ = attributes.width;
  window_height_ = attributes.height;
  black_ = BlackPixelOfScreen(attributes.screen);
  // Another client's window: only its size, exposures and end are asked for,
  // never its keys or buttons.
  XSelectInput(display, window_, StructureNotifyMask | ExposureMask);
  depth_ = static_cast<unsigned>(attributes.depth);
  // Copies from the pixmap ask for no exposure events: it is never covered.
  XGCValues values{};
  values.graphics_exposures = False;
  gc_ = XCreateGC(display, window_, GCGraphicsExposures, &values);
  // XSelectInput and XCreateGC get no reply, so a failure of either becomes known only through
  // this sync.
  if (SyncAndTakeX11Error(display) != Success) {
    throw PlatformError(what + ": cannot draw into the window");
  }
}

X11WindowBackend::~X11WindowBackend() {
  CloseGraphics();
}

void X11WindowBackend::OpenGraphics() {
  tick_log_.Start();
  graphics_ = true;
  // Only marks the work: the first Present makes the image, the pixmap and the painter through
  // Layout.
  layout_stale_ = true;
}

void X11WindowBackend::Layout() {
  picture_ = CappedPicture(window_width_, window_height_, shape_);
  // The old image and pixmap go before the new ones are made, so that the pictures of two sizes
  // are not held at once.
  image_.reset();
  FreePixmap();
  image_.emplace(display_.get(), window_, picture_.width, picture_.height);
  if (image_->SharedPixmap() == 0) {
    // Made with the window's depth, since XCopyArea demands the same depth of source and target.
    pixmap_ = XCreatePixmap(display_.get(), window_, static_cast<unsigned>(picture_.width),
                            static_cast<unsigned>(picture_.height), depth_);
  }
  painter_.emplace(picture_.width, picture_.height);
  layout_stale_ = false;
  // The new image holds no picture yet and the bars have moved, so the next drawing must cover the
  // whole window.
  whole_window_stale_ = true;
}

void X11WindowBackend::FillBars() const {
  const int32_t right = picture_.Right();
  const int32_t bottom = picture_.Bottom();
  // Above, below, left and right of the picture; the side bars span only its height, so none
  // overlap. An 800 x 600 picture centred in a 1000 x 600 window leaves two bars of 100 x 600, at
  // x 0 and x 900.
  const std::array<Rect, 4> bars = {{
      {0, 0, window_width_, picture_.top},
      {0, bottom, window_width_, window_height_ - bottom},
      {0, picture_.top, picture_.left, picture_.height},
      {right, picture_.top, window_width_ - right, picture_.height},
  }};
  std::vector<XRectangle> rectangles;
  for (const Rect& bar : bars) {
    if (!bar.Empty()) {
      rectangles.push_back({static_cast<short>(bar.left), static_cast<short>(bar.top),
                            static_cast<unsigned short>(bar.width),
                            static_cast<unsigned short>(bar.height)});
    }
  }
  XSetForeground(display_.get(), gc_, black_);
  XFillRectangles(display_.get(), window_, gc_, rectangles.data(),
                  static_cast<int>(rectangles.size()));
}

void X11WindowBackend::HandleEvents() {
  Display* const display = display_.get();
  // XPending does not wait for events, so the loop ends as soon as the queue is empty and the
  // caller is not held up.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
      case ConfigureNotify:
        // The event also comes when the window merely moves, which needs no new layout. Present
        // acts on the flag, so several resizes between two frames cost one Layout.
        if (event.xconfigure.window == window_ && (event.xconfigure.width != window_width_ ||
                                                   event.xconfigure.height != window_height_)) {
          window_width_ = event.xconfigure.width;
          window_height_ = event.xconfigure.height;
          layout_stale_ = true;
        }
        break;
      case Expose:
        // The exposed rectangle is not looked at: any exposure has the whole window drawn again.
        whole_window_stale_ = true;
        break;
      case DestroyNotify:
        gone_ = gone_ || event.xdestroywindow.window == window_;
        break;
      default:
        break;
    }
  }
}

void X11WindowBackend::CheckError(int error_code) {
  // The window can vanish between two polls, before its DestroyNotify is read. Requests that draw
  // into it then fail with one of these codes, and PollInput reports the end.
  if (error_code == BadWindow || error_code == BadDrawable) {
    gone_ = true;
  } else if (error_code != Success) {
    throw PlatformError("drawing into the X window failed (X error " + std::to_string(error_code) +
                        ")");
  }
}

void X11WindowBackend::Present(const Frame& frame) {
  if (!graphics_ || gone_) {
    return;
  }
  tick_log_.Record(frame.tick);
  if (layout_stale_) {
    Layout();
  }
  const FrameScaler::SourceRows rows = painter_->Paint(
      frame, whole_window_stale_,
      [this](const EightBitRgb& colour) {
        // With shifts of 16, 8 and 0, the colour 0x12, 0x34, 0x56 becomes 0x123456.
        return uint32_t{colour.red} << red_shift_ | uint32_t{colour.green} << green_shift_ |
               uint32_t{colour.blue} << blue_shift_;
      },
      image_->Pixels(), image_->PitchBytes());
  if (whole_window_stale_) {
    FillBars();
    // A band lists top, bottom, left and right, counted from the picture's corner, not the
    // window's.
    Show({{0, picture_.height, 0, picture_.width}});
    whole_window_stale_ = false;
  } else {
    const std::vector<FrameScaler::Band> bands = painter_->Bands(rows);
    // Show needs at least one area, and with nothing sent there is nothing to wait for.
    if (bands.empty()) {
      return;
    }
    Show(bands);
  }
  // Besides fetching errors, this wait lets the server finish reading the shared memory before the
  // next Paint writes to it.
  CheckError(SyncAndTakeX11Error(display_.get()));
}

void X11WindowBackend::Show(const std::vector<FrameScaler::Band>& areas) {
  Display* const display = display_.get();
  unsigned long source = image_->SharedPixmap();
  if (source == 0) {
    source = pixmap_;
    for (const FrameScaler::Band& area : areas) {
      // These puts may arrive in pieces, but they land in the pixmap, out of sight; the window
      // changes only with the copy below.
      image_->Put(pixmap_, gc_, 0, 0, area);
    }
  }
  FrameScaler::Band bounds = areas.front();
  std::vector<XRectangle> clip;
  clip.reserve(areas.size());
  for (const FrameScaler::Band& area : areas) {
    // Grows the bounds to enclose each area: rows 10 to 20 with columns 0 to 50, joined with rows
    // 40 to 60 and columns 30 to 90, give rows 10 to 60 and columns 0 to 90.
    bounds = {std::min(bounds.top, area.top), std::max(bounds.bottom, area.bottom),
              std::min(bounds.left, area.left), std::max(bounds.right, area.right)};
    clip.push_back({static_cast<short>(area.left), static_cast<short>(area.top),
                    static_cast<unsigned short>(area.right - area.left),
                    static_cast<unsigned short>(area.bottom - area.top)});
  }
  // One copy of the bounds, clipped to the areas: only they are drawn.
  XSetClipRectangles(display, gc_, picture_.left, picture_.top, clip.data(),
                     static_cast<int>(clip.size()), Unsorted);
  // The source is read in picture coordinates, while the target and the clip's origin are shifted
  // by the picture's place in the window.
  XCopyArea(display, source, window_, gc_, bounds.left, bounds.top,
            static_cast<unsigned>(bounds.right - bounds.left),
            static_cast<unsigned>(bounds.bottom - bounds.top), picture_.left + bounds.left,
            picture_.top + bounds.top);
  // FillBars and Put draw with the same gc, and a clip left in it would cut off their next output.
  XSetClipMask(display, gc_, None);
}

void X11WindowBackend::FreePixmap() {
  if (pixmap_ != 0) {
    XFreePixmap(display_.get(), pixmap_);
    pixmap_ = 0;
  }
}

bool X11WindowBackend::PollInput(KeyBuffer&) {
  // After CloseGraphics there is no connection to read from, hence the test of graphics_.
  if (graphics_ && !gone_) {
    HandleEvents();
  }
  return gone_;
}

// The image, pixmap and gc are given back through the connection, so display_ must go last. The
// destructor calls this again after an explicit close and finds everything cleared.
void X11WindowBackend::CloseGraphics() {
  graphics_ = false;
  image_.reset();
  painter_.reset();
  if (display_) {
    FreePixmap();
  }
  if (gc_ != nullptr) {
    XFreeGC(display_.get(), gc_);
    gc_ = nullptr;
  }
  display_.reset();
}

}  // namespace platform
