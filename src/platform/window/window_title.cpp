// SPDX-License-Identifier: MIT
#include "platform/window/window_title.h"

#include <string>

#include <SDL.h>
#ifndef _WIN32
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace platform {

void SetWindowTitle(SDL_Window* window, std::string_view utf8, std::string_view latin1) {
#ifdef _WIN32
  // Windows takes SDL's UTF-8 title as it is.
  static_cast<void>(latin1);
  SDL_SetWindowTitle(window, std::string(utf8).c_str());
#else
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    SDL_SetWindowTitle(window, std::string(utf8).c_str());
    return;
  }
  // SDL's own X11 title leaks the text property it converts a character
  // beyond Latin-1 into, so both properties are set here instead.
  Display* const display = info.info.x11.display;
  const auto set = [&](Atom name, Atom type, std::string_view text) {
    XChangeProperty(display, info.info.x11.window, name, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
  };
  set(XInternAtom(display, "_NET_WM_NAME", False), XInternAtom(display, "UTF8_STRING", False),
      utf8);
  set(XA_WM_NAME, XA_STRING, latin1);
  XFlush(display);
#endif
}

}  // namespace platform
