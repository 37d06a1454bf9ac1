// SPDX-License-Identifier: MIT
// A window for a screen saver's preview to live in, as the Display control
// panel gives one: prints its handle on standard output and lives until the
// test ends the process, which takes the window with it.
#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

LRESULT CALLBACK ParentProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main() {
  WNDCLASSW kind{};
  kind.lpfnWndProc = ParentProcedure;
  kind.hInstance = GetModuleHandleW(nullptr);
  kind.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  kind.lpszClassName = L"preview parent";
  if (RegisterClassW(&kind) == 0) {
    return 1;
  }
  HWND const window =
      CreateWindowExW(0, kind.lpszClassName, L"preview parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                      0, 200, 150, nullptr, nullptr, kind.hInstance, nullptr);
  if (window == nullptr) {
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  std::fflush(stdout);
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    DispatchMessageW(&message);
  }
  return 0;
}
