// SPDX-License-Identifier: MIT
#include "platform/win32/preview_window.h"

#include <windows.h>

#include <string>

#include "platform/platform_error.h"

namespace platform {

namespace {

constexpr wchar_t PreviewClass[] = L"vgaflow preview";

LRESULT CALLBACK PreviewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

PreviewWindow OpenPreviewWindow(uintptr_t parent) {
  HWND const parent_window = reinterpret_cast<HWND>(parent);
  if (IsWindow(parent_window) == 0) {
    throw PlatformError("/p: " + std::to_string(parent) + " is no window");
  }
  RECT area{};
  GetClientRect(parent_window, &area);
  WNDCLASSW kind{};
  kind.lpfnWndProc = PreviewProcedure;
  kind.hInstance = GetModuleHandleW(nullptr);
  kind.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  kind.lpszClassName = PreviewClass;
  if (RegisterClassW(&kind) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw PlatformError("/p: cannot register the preview's window class");
  }
  const int32_t width = area.right - area.left;
  const int32_t height = area.bottom - area.top;
  HWND const child =
      CreateWindowExW(0, PreviewClass, L"vgaflow", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                      width, height, parent_window, nullptr, kind.hInstance, nullptr);
  if (child == nullptr) {
    throw PlatformError("/p: cannot open a window inside " + std::to_string(parent));
  }
  return {child, width, height};
}

bool WindowExists(uintptr_t window) {
  return IsWindow(reinterpret_cast<HWND>(window)) != 0;
}

}  // namespace platform
