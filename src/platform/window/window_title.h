// SPDX-License-Identifier: MIT
// A window's title in UTF-8 also on X11 under the "C" locale.
#pragma once

#include <string_view>

struct SDL_Window;

namespace platform {

// Titles window: utf8 where the desktop reads UTF-8 (Wayland, X11's
// _NET_WM_NAME), latin1 where X11 reads Latin-1. Under the "C" locale SDL gives
// an X11 window no UTF-8 name, and a Latin-1 one that holds UTF-8 bytes.
void SetWindowTitle(SDL_Window* window, std::string_view utf8, std::string_view latin1);

}  // namespace platform
