// SPDX-License-Identifier: MIT
#include "platform/window/window_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <SDL.h>

#include "platform/picture/picture_fit.h"
#include "platform/platform_error.h"
#ifndef _WIN32
#include "platform/window/display_loss.h"
#endif
#include "platform/window/key_translation.h"
#ifdef _WIN32
#include "platform/win32/preview_window.h"
#endif

namespace platform {

namespace {

constexpr int64_t PumpIntervalNs = 1'000'000;
// A screen saver ends when the mouse moves further than this, not when a
// table's tremor nudges it.
constexpr int32_t MouseSlackPixels = 4;

std::string SdlError() {
  return SDL_GetError();
}

#ifndef _WIN32
bool EnvironmentSet(const char* name) {
  const char* const value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Without a display server named in the environment SDL would probe further,
// printing its probes' complaints or taking over the console's screen.
bool DisplayNamed() {
  return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY") ||
         EnvironmentSet("SDL_VIDEODRIVER");
}
#endif

}  // namespace

void WindowBackend::WindowDeleter::operator()(SDL_Window* window) const {
  SDL_DestroyWindow(window);
}

void WindowBackend::SurfaceDeleter::operator()(SDL_Surface* surface) const {
  SDL_FreeSurface(surface);
}

WindowBackend::WindowBackend(PictureShape shape, bool fullscreen, RefreshRate refresh, Clock& clock,
                             SaverWindow saver, uintptr_t saver_parent)
    : clock_(clock),
      start_fullscreen_(fullscreen),
      saver_(saver),
      saver_parent_(saver_parent),
      shape_(shape),
      tick_log_(refresh, clock_),
      // The clock starts near 0: the first poll must still pump.
      last_pump_ns_(-PumpIntervalNs) {
  // Our own handlers turn SIGINT and SIGTERM into the exit screen.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifndef _WIN32
  if (!DisplayNamed()) {
    throw DisplayUnavailable(
        "--backend=window: no display to open a window on (neither DISPLAY nor "
        "WAYLAND_DISPLAY is set)");
  }
  if (!EnvironmentSet("WAYLAND_DISPLAY") && !EnvironmentSet("SDL_VIDEODRIVER")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw DisplayUnavailable("--backend=window: no display to open a window on (" + SdlError() +
                             ")");
  }
  // SDL falls back to drawing into memory when it finds no display.
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (driver == "offscreen" || driver == "dummy") {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw DisplayUnavailable("--backend=window: no display to open a window on");
  }
  // On X11 the window system's own shared-memory image costs far less than
  // SDL's texture framebuffer, which runs on software GL where there is no GPU.
  // Wayland has no such image, so it keeps SDL's choice.
  // Windows' GDI takes the picture as it is, which Direct3D's scaling would not.
  if (driver == "x11" || driver == "windows") {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
#ifndef _WIN32
  if (driver == "x11") {
    EndQuietlyOnLostDisplay();
  }
#endif
  text_arrives_ = driver != "wayland";
  video_open_ = true;
}

WindowBackend::~WindowBackend() {
  CloseWindow();
  SDL_Quit();
}

std::optional<int32_t> WindowBackend::LargestFittingScale(int32_t border_width,
                                                          int32_t border_height) const {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    return std::nullopt;
  }
  return shape_.LargestScaleIn(usable.w - border_width, usable.h - border_height);
}

void WindowBackend::OpenGraphics() {
  tick_log_.Start();
  if (window_) {
    return;
  }
  if (saver_ != SaverWindow::None) {
    OpenSaverWindow();
    return;
  }
  // The window manager's frame is known only once the window is up, so the
  // scale is fitted to the usable area first and to the area less the frame after.
  const std::optional<int32_t> fitting = LargestFittingScale(0, 0);
  int32_t scale = shape_.ScaleOr(fitting.value_or(1));
  if (fitting) {
    scale = std::min(scale, *fitting);
  }
  const int32_t height = shape_.Height();
  uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (start_fullscreen_) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  window_.reset(SDL_CreateWindow("vgaflow", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 FrameWidth * scale, height * scale, flags));
  if (!window_) {
    throw PlatformError("cannot open the window: " + SdlError());
  }
  // The window manager tells its frame before the window is mapped; the
  // event that carries it is waiting once the window is up.
  SDL_PumpEvents();
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  if (SDL_GetWindowBordersSize(window_.get(), &top, &left, &bottom, &right) == 0) {
    const std::optional<int32_t> framed = LargestFittingScale(left + right, top + bottom);
    if (framed && *framed < scale) {
      scale = *framed;
      SDL_SetWindowSize(window_.get(), FrameWidth * scale, height * scale);
      SDL_SetWindowPosition(window_.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }
  if (shape_.scale > scale) {
    std::fprintf(stderr,
                 "vgaflow: --scale=%d does not fit the screen; the window opens at --scale=%d\n",
                 static_cast<int>(shape_.scale), static_cast<int>(scale));
  }
  SDL_SetWindowMinimumSize(window_.get(), FrameWidth, height);
  layout_stale_ = true;
  Layout();
  SDL_UpdateWindowSurface(window_.get());
  whole_window_stale_ = false;
}

void WindowBackend::OpenSaverWindow() {
  if (saver_ == SaverWindow::Preview) {
#ifdef _WIN32
    const PreviewWindow preview = OpenPreviewWindow(saver_parent_);
    window_.reset(SDL_CreateWindowFrom(preview.handle));
#endif
  } else {
    // The whole desktop: the bounds of every monitor together.
    SDL_Rect desktop{};
    const int displays = SDL_GetNumVideoDisplays();
    for (int display = 0; display < displays; ++display) {
      SDL_Rect bounds{};
      if (SDL_GetDisplayBounds(display, &bounds) == 0) {
        SDL_UnionRect(&desktop, &bounds, &desktop);
      }
    }
    window_.reset(SDL_CreateWindow("vgaflow", desktop.x, desktop.y, desktop.w, desktop.h,
                                   SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP));
    SDL_ShowCursor(SDL_DISABLE);
    SDL_RaiseWindow(window_.get());
    SDL_GetGlobalMouseState(&pointer_x_, &pointer_y_);
  }
  if (!window_) {
    throw PlatformError("cannot open the screen saver's window: " + SdlError());
  }
  layout_stale_ = true;
  Layout();
  SDL_UpdateWindowSurface(window_.get());
  whole_window_stale_ = false;
}

bool WindowBackend::MouseMoved() const {
  int x = 0;
  int y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  return std::abs(x - pointer_x_) > MouseSlackPixels || std::abs(y - pointer_y_) > MouseSlackPixels;
}

void WindowBackend::Layout() {
  SDL_Surface* const surface = SDL_GetWindowSurface(window_.get());
  if (surface == nullptr) {
    throw PlatformError("cannot draw into the window: " + SdlError());
  }
  const Rect picture = FitPicture(surface->w, surface->h, shape_);
  const int32_t width = picture.width;
  const int32_t height = picture.height;
  picture_x_ = picture.left;
  picture_y_ = picture.top;
  painter_.emplace(width, height);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (surface->format->BytesPerPixel == sizeof(uint32_t)) {
    staging_.reset();
  } else {
    staging_.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888));
    if (!staging_) {
      throw PlatformError("cannot draw into the window: " + SdlError());
    }
  }
  layout_stale_ = false;
  whole_window_stale_ = true;
}

void WindowBackend::Present(const Frame& frame) {
  if (!window_) {
    return;
  }
  tick_log_.Record(frame.tick);
  if (layout_stale_) {
    Layout();
  }
  SDL_Surface* const window_surface = SDL_GetWindowSurface(window_.get());
  SDL_Surface* const target = staging_ ? staging_.get() : window_surface;
  if (SDL_MUSTLOCK(target)) {
    SDL_LockSurface(target);
  }
  auto* const pixels = static_cast<uint8_t*>(target->pixels);
  const ptrdiff_t offset = staging_ ? 0 : picture_y_ * target->pitch + picture_x_ * 4;
  const FrameScaler::SourceRows rows = painter_->Paint(
      frame, whole_window_stale_,
      [format = target->format](const EightBitRgb& colour) {
        return SDL_MapRGB(format, colour.red, colour.green, colour.blue);
      },
      pixels + offset, target->pitch);
  if (SDL_MUSTLOCK(target)) {
    SDL_UnlockSurface(target);
  }
  if (whole_window_stale_) {
    SDL_Rect picture{picture_x_, picture_y_, painter_->Width(), painter_->Height()};
    if (staging_) {
      SDL_BlitSurface(staging_.get(), nullptr, window_surface, &picture);
    }
    SDL_UpdateWindowSurface(window_.get());
    whole_window_stale_ = false;
    return;
  }
  UpdateRows(rows);
}

void WindowBackend::UpdateRows(const FrameScaler::SourceRows& rows) {
  // One area of the picture per run of changed rows and of their changed columns.
  std::vector<SDL_Rect> bands;
  for (const FrameScaler::Band band : painter_->Bands(rows)) {
    bands.push_back({picture_x_ + band.left, picture_y_ + band.top, band.right - band.left,
                     band.bottom - band.top});
  }
  if (bands.empty()) {
    return;
  }
  if (staging_) {
    SDL_Surface* const window_surface = SDL_GetWindowSurface(window_.get());
    for (SDL_Rect band : bands) {
      SDL_Rect source{band.x - picture_x_, band.y - picture_y_, band.w, band.h};
      SDL_BlitSurface(staging_.get(), &source, window_surface, &band);
    }
  }
  SDL_UpdateWindowSurfaceRects(window_.get(), bands.data(), static_cast<int>(bands.size()));
}

void WindowBackend::ToggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  layout_stale_ = true;
}

bool WindowBackend::PollInput(KeyBuffer& keys) {
  if (!window_) {
    return false;
  }
  // The machine asks at every tick and again at the key test that follows it;
  // asking the display server once a millisecond is enough for keys.
  const int64_t now_ns = clock_.NowNs();
  if (now_ns - last_pump_ns_ < PumpIntervalNs) {
    return false;
  }
  last_pump_ns_ = now_ns;
  bool quit = false;
#ifdef _WIN32
  if (saver_ == SaverWindow::Preview && !WindowExists(saver_parent_)) {
    return true;
  }
#endif
  const bool ends_on_input = saver_ == SaverWindow::WholeScreen;
  // One pump per call: SDL_PollEvent would ask the display server again for every event.
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    switch (event.type) {
      case SDL_QUIT:
        quit = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          layout_stale_ = true;
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          whole_window_stale_ = true;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        quit = quit || ends_on_input;
        break;
      case SDL_MOUSEMOTION:
        quit = quit || (ends_on_input && MouseMoved());
        break;
      case SDL_KEYDOWN: {
        if (ends_on_input) {
          quit = true;
          break;
        }
        const SDL_Keysym& key = event.key.keysym;
        const auto action = TranslateKeyDown(key.sym, key.scancode, key.mod);
        if (!action) {
          if (!text_arrives_) {
            if (const auto printable = TranslatePrintableKey(key.sym, key.mod)) {
              keys.Push(*printable);
            }
          }
          break;
        }
        switch (action->kind) {
          case KeyAction::Kind::Key:
            keys.Push(action->key);
            break;
          case KeyAction::Kind::MachineKey:
            keys.Push(action->machine_key);
            break;
          case KeyAction::Kind::ToggleFullScreen:
            ToggleFullScreen();
            break;
        }
        break;
      }
      case SDL_TEXTINPUT:
        if (!text_arrives_) {
          break;
        }
        for (const char code : TranslateText(event.text.text, SDL_GetModState())) {
          keys.Push(Character(static_cast<uint8_t>(code)));
        }
        break;
      default:
        break;
    }
  }
  return quit;
}

void WindowBackend::CloseGraphics() {
  painter_.reset();
  staging_.reset();
  if (!kept_for_text_) {
    CloseWindow();
  }
}

void WindowBackend::CloseWindow() {
  painter_.reset();
  staging_.reset();
  window_.reset();
  if (video_open_) {
    // Closes the connection to the display, so the window is gone before the credits.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_open_ = false;
  }
}

}  // namespace platform
