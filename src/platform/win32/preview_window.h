// SPDX-License-Identifier: MIT
// The screen saver's preview: a child window inside a window another program
// gave by its handle, and whether that window is still there.
#pragma once

#include <cstdint>

namespace platform {

struct PreviewWindow {
  void* handle;  // our child window's HWND
  int32_t width;
  int32_t height;
};

// A child window filling parent's client area. Throws PlatformError when
// parent is no window or the child cannot be made.
PreviewWindow OpenPreviewWindow(uintptr_t parent);

// A child of another process's window is not told when that window goes, so
// the parent is asked for.
bool WindowExists(uintptr_t window);

}  // namespace platform
