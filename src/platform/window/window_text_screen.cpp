// SPDX-License-Identifier: MIT
// The window's text screen: the credits shown in the window the display ran
// in, until a key or a click dismisses them.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <SDL.h>

#include "platform/picture/picture_fit.h"
#include "platform/picture/text_picture.h"
#include "platform/window/window_backend.h"
#include "platform/window/window_title.h"

namespace platform {

namespace {

constexpr std::string_view TextScreenTitle = "vgaflow \u2014 press a key to close";
// The same in Latin-1, which has no dash this long.
constexpr std::string_view TextScreenLatinTitle = "vgaflow - press a key to close";

}  // namespace

TextDisplay* WindowBackend::KeepForText() {
  kept_for_text_ = true;
  return this;
}

void WindowBackend::ShowUntilDismissed(const TextCells& cells,
                                       const volatile std::sig_atomic_t& interrupted) {
  if (!window_) {
    return;
  }
  std::vector<uint32_t> pixels(TextPictureWidth * TextPictureHeight);
  DrawTextPicture(cells, TextPalette,
                  std::span<uint32_t, TextPictureWidth * TextPictureHeight>(pixels));
  const std::unique_ptr<SDL_Surface, SurfaceDeleter> text(
      SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), TextPictureWidth, TextPictureHeight, 32,
                                         TextPictureWidth * 4, SDL_PIXELFORMAT_RGB888));
  if (!text) {
    return;
  }
  // The credit rows stay as they were written, so the title tells how to go on.
  SetWindowTitle(window_.get(), TextScreenTitle, TextScreenLatinTitle);
  // What the user typed before the text appeared does not dismiss it.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  constexpr int WakeMs = 100;  // for a look at interrupted
  bool stale = true;
  while (interrupted == 0) {
    if (stale) {
      SDL_Surface* const surface = SDL_GetWindowSurface(window_.get());
      if (surface == nullptr) {
        return;
      }
      // The text screen keeps the CRT's proportions, whatever the picture's.
      const Rect fit = FitPicture(surface->w, surface->h, PictureShape{});
      SDL_Rect picture{fit.left, fit.top, fit.width, fit.height};
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      SDL_BlitScaled(text.get(), nullptr, surface, &picture);
      SDL_UpdateWindowSurface(window_.get());
      stale = false;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, WakeMs) == 0) {
      continue;
    }
    switch (event.type) {
      case SDL_QUIT:
      case SDL_MOUSEBUTTONDOWN:
        return;
      case SDL_KEYDOWN:
        if (event.key.repeat == 0) {
          return;
        }
        break;
      case SDL_WINDOWEVENT:
        stale = stale || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_EXPOSED;
        break;
      default:
        break;
    }
  }
}

}  // namespace platform
