// SPDX-License-Identifier: MIT
#include "platform/win32/saver_settings.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform_error.h"
#include "platform/win32/wide_text.h"

namespace platform {

namespace {

constexpr wchar_t KeyPath[] = L"Software\\vgaflow";
constexpr wchar_t DialogClass[] = L"vgaflow settings";
constexpr int DivisorId = 100;
constexpr int CalmId = 101;

std::wstring WindowText(HWND window) {
  std::vector<wchar_t> text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1);
  const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  return {text.data(), static_cast<size_t>(length)};
}

struct Dialog {
  HWND divisor = nullptr;
  HWND calm = nullptr;
  bool done = false;
  bool keep = false;
};

LRESULT CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* const dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        dialog->keep = LOWORD(wparam) == IDOK;
        dialog->done = true;
        return 0;
      }
      break;
    case WM_ACTIVATE:
      // As a dialog does: the divisor takes the focus whenever the dialog is
      // made active, its text selected so that what is typed replaces it.
      if (LOWORD(wparam) != WA_INACTIVE && dialog != nullptr) {
        SetFocus(dialog->divisor);
        SendMessageW(dialog->divisor, EM_SETSEL, 0, -1);
        return 0;
      }
      break;
    case WM_CLOSE:
      dialog->done = true;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND Control(HWND parent, const wchar_t* kind, const wchar_t* text, DWORD style, int x, int y,
             int width, int height, int id) {
  HWND const control = CreateWindowExW(
      kind == std::wstring_view(L"EDIT") ? WS_EX_CLIENTEDGE : 0, kind, text,
      WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
      reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               TRUE);
  return control;
}

}  // namespace

SaverSettings ReadSaverSettings() {
  SaverSettings settings;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return settings;
  }
  DWORD size = 0;
  if (RegGetValueW(key, nullptr, L"Divisor", RRF_RT_REG_SZ, nullptr, nullptr, &size) ==
          ERROR_SUCCESS &&
      size > 0) {
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(key, nullptr, L"Divisor", RRF_RT_REG_SZ, nullptr, text.data(), &size) ==
        ERROR_SUCCESS) {
      text.resize(wcsnlen(text.c_str(), text.size()));
      settings.divisor = NarrowText(text);
    }
  }
  DWORD calm = 0;
  size = sizeof(calm);
  if (RegGetValueW(key, nullptr, L"Calm", RRF_RT_REG_DWORD, nullptr, &calm, &size) ==
      ERROR_SUCCESS) {
    settings.calm = calm != 0;
  }
  RegCloseKey(key);
  return settings;
}

void WriteSaverSettings(const SaverSettings& settings) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    throw PlatformError("cannot keep the settings in HKEY_CURRENT_USER\\Software\\vgaflow");
  }
  const std::wstring divisor = WideText(settings.divisor);
  const DWORD calm = settings.calm ? 1 : 0;
  const bool kept =
      RegSetValueExW(key, L"Divisor", 0, REG_SZ, reinterpret_cast<const BYTE*>(divisor.c_str()),
                     static_cast<DWORD>((divisor.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
      RegSetValueExW(key, L"Calm", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&calm),
                     sizeof(calm)) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (!kept) {
    throw PlatformError("cannot keep the settings in HKEY_CURRENT_USER\\Software\\vgaflow");
  }
}

void RunSaverSettingsDialog(uintptr_t owner) {
  const SaverSettings kept = ReadSaverSettings();
  WNDCLASSW kind{};
  kind.lpfnWndProc = DialogProcedure;
  kind.hInstance = GetModuleHandleW(nullptr);
  kind.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  kind.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  kind.lpszClassName = DialogClass;
  if (RegisterClassW(&kind) == 0) {
    throw PlatformError("cannot open the settings dialog: " + WindowsErrorText(GetLastError()));
  }
  Dialog dialog;
  HWND const window =
      CreateWindowExW(WS_EX_DLGMODALFRAME, DialogClass, L"vgaflow settings",
                      WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 300, 150,
                      reinterpret_cast<HWND>(owner), nullptr, kind.hInstance, nullptr);
  if (window == nullptr) {
    throw PlatformError("cannot make the settings dialog: " + WindowsErrorText(GetLastError()));
  }
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&dialog));
  Control(window, L"STATIC", L"Divisor:", 0, 12, 14, 60, 20, -1);
  dialog.divisor = Control(window, L"EDIT", WideText(kept.divisor).c_str(),
                           WS_TABSTOP | ES_AUTOHSCROLL, 80, 12, 190, 22, DivisorId);
  dialog.calm = Control(window, L"BUTTON", L"Calm: the flashing cycle shown smoothly",
                        WS_TABSTOP | BS_AUTOCHECKBOX, 12, 44, 260, 20, CalmId);
  SendMessageW(dialog.calm, BM_SETCHECK, kept.calm ? BST_CHECKED : BST_UNCHECKED, 0);
  Control(window, L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 110, 76, 75, 24, IDOK);
  Control(window, L"BUTTON", L"Cancel", WS_TABSTOP, 195, 76, 75, 24, IDCANCEL);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  SetFocus(dialog.divisor);
  SendMessageW(dialog.divisor, EM_SETSEL, 0, -1);
  MSG message{};
  while (!dialog.done) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      break;
    }
    // The dialog manager's keys: Tab between controls, Enter for OK, Escape for Cancel.
    if (IsDialogMessageW(window, &message) == 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  SaverSettings chosen;
  chosen.divisor = NarrowText(WindowText(dialog.divisor));
  chosen.calm = SendMessageW(dialog.calm, BM_GETCHECK, 0, 0) == BST_CHECKED;
  DestroyWindow(window);
  if (dialog.keep) {
    WriteSaverSettings(chosen);
  }
}

}  // namespace platform
