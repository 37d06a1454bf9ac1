// SPDX-License-Identifier: MIT
#include "platform/window/key_translation.h"

#include <array>
#include <utility>

#include <SDL.h>

namespace platform {

namespace {

// Turns SDL key presses and typed text into key bytes by two routes that share the modifier mask.
// TranslateKeyDown takes special keys and Alt or Ctrl combinations, trying its cases in order, so
// the first match wins. Plain characters go through TranslateText or TranslatePrintableKey, which
// both give nothing while Alt or Ctrl is held, so a letter combination does not also enter as a
// character.
constexpr std::array<std::pair<SDL_Keycode, uint8_t>, 5> CharacterKeys = {{
    {SDLK_ESCAPE, EscapeKey},
    {SDLK_TAB, Tab},
    {SDLK_RETURN, Enter},
    {SDLK_KP_ENTER, Enter},
    {SDLK_BACKSPACE, Backspace},
}};

// Keys without a character code.
constexpr std::array<std::pair<SDL_Keycode, uint8_t>, 22> ScanCodeKeys = {{
    {SDLK_F1, ScanF(1)},       {SDLK_F2, ScanF(2)},           {SDLK_F3, ScanF(3)},
    {SDLK_F4, ScanF(4)},       {SDLK_F5, ScanF(5)},           {SDLK_F6, ScanF(6)},
    {SDLK_F7, ScanF(7)},       {SDLK_F8, ScanF(8)},           {SDLK_F9, ScanF(9)},
    {SDLK_F10, ScanF(10)},     {SDLK_F11, ScanF(11)},         {SDLK_F12, ScanF(12)},
    {SDLK_UP, ScanUp},         {SDLK_DOWN, ScanDown},         {SDLK_LEFT, ScanLeft},
    {SDLK_RIGHT, ScanRight},   {SDLK_HOME, ScanHome},         {SDLK_END, ScanEnd},
    {SDLK_PAGEUP, ScanPageUp}, {SDLK_PAGEDOWN, ScanPageDown}, {SDLK_INSERT, ScanInsert},
    {SDLK_DELETE, ScanDelete},
}};

constexpr uint8_t FirstPrintable = 0x20;
constexpr uint8_t LastPrintable = 0x7E;

}  // namespace

std::optional<KeyAction> TranslateKeyDown(int32_t keycode, int32_t scancode, uint16_t modifiers) {
  const bool alt = (modifiers & KMOD_ALT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  // Must come before the CharacterKeys search, which ignores modifiers and would turn Alt+Enter
  // into a plain Enter.
  if (alt && (keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER)) {
    return KeyAction{KeyAction::Kind::ToggleFullScreen, {}};
  }
  if (keycode == SDLK_PAUSE) {
    return KeyAction{KeyAction::Kind::MachineKey, {}, MachineKey::Pause};
  }
  if (keycode == SDLK_PRINTSCREEN) {
    return KeyAction{KeyAction::Kind::MachineKey, {}, MachineKey::PrintScreen};
  }
  for (const auto& [key, code] : CharacterKeys) {
    if (keycode == key) {
      return KeyAction{KeyAction::Kind::Key, Character(code)};
    }
  }
  for (const auto& [key, scan_code] : ScanCodeKeys) {
    if (keycode == key) {
      return KeyAction{KeyAction::Kind::Key, Extended(scan_code)};
    }
  }
  // Uses the key's position, not its keycode, so the keyboard layout does not change the result.
  // Being tested before Ctrl, Alt wins when both are held.
  if (alt && scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return KeyAction{KeyAction::Kind::Key, Extended(LetterScanCodes[scancode - SDL_SCANCODE_A])};
  }
  // The offset from SDLK_a selects the code: Ctrl+C is 2 past it and gives CtrlA + 2.
  if (ctrl && keycode >= SDLK_a && keycode <= SDLK_z) {
    return KeyAction{KeyAction::Kind::Key,
                     Character(static_cast<uint8_t>(CtrlA + (keycode - SDLK_a)))};
  }
  return std::nullopt;
}

std::optional<PcKey> TranslatePrintableKey(int32_t keycode, uint16_t modifiers) {
  if ((modifiers & (KMOD_ALT | KMOD_CTRL)) != 0 || keycode < FirstPrintable ||
      keycode > LastPrintable) {
    return std::nullopt;
  }
  // Shift and Caps Lock cancel each other, so a letter with both stays small.
  const bool capital = ((modifiers & KMOD_SHIFT) != 0) != ((modifiers & KMOD_CAPS) != 0);
  if (capital && keycode >= SDLK_a && keycode <= SDLK_z) {
    return Character(static_cast<uint8_t>(keycode - SDLK_a + 'A'));
  }
  return Character(static_cast<uint8_t>(keycode));
}

std::string TranslateText(std::string_view utf8, uint16_t modifiers) {
  if ((modifiers & (KMOD_ALT | KMOD_CTRL)) != 0) {
    return {};
  }
  return CodePage437Text(utf8);
}

}  // namespace platform
