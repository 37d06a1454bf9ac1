#include "platform/window/key_translation.h"

#include <array>
#include <utility>

#include <SDL.h>

namespace platform {

namespace {

constexpr uint8_t Escape = 0x1B;
constexpr uint8_t Enter = 0x0D;
constexpr uint8_t Backspace = 0x08;
constexpr uint8_t Tab = 0x09;

constexpr std::array<std::pair<SDL_Keycode, uint8_t>, 5> CharacterKeys = {{
    {SDLK_ESCAPE, Escape},
    {SDLK_TAB, Tab},
    {SDLK_RETURN, Enter},
    {SDLK_KP_ENTER, Enter},
    {SDLK_BACKSPACE, Backspace},
}};

// Keys without a character code and their PC scan codes.
constexpr std::array<std::pair<SDL_Keycode, uint8_t>, 22> ScanCodeKeys = {{
    {SDLK_F1, 0x3B},     {SDLK_F2, 0x3C},     {SDLK_F3, 0x3D},     {SDLK_F4, 0x3E},
    {SDLK_F5, 0x3F},     {SDLK_F6, 0x40},     {SDLK_F7, 0x41},     {SDLK_F8, 0x42},
    {SDLK_F9, 0x43},     {SDLK_F10, 0x44},    {SDLK_F11, 0x85},    {SDLK_F12, 0x86},
    {SDLK_UP, 0x48},     {SDLK_DOWN, 0x50},   {SDLK_LEFT, 0x4B},   {SDLK_RIGHT, 0x4D},
    {SDLK_HOME, 0x47},   {SDLK_END, 0x4F},    {SDLK_PAGEUP, 0x49}, {SDLK_PAGEDOWN, 0x51},
    {SDLK_INSERT, 0x52}, {SDLK_DELETE, 0x53},
}};

// PC scan codes of the letter keys, A to Z, by position on the keyboard.
constexpr std::array<uint8_t, 26> LetterScanCodes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

constexpr uint8_t FirstPrintable = 0x20;
constexpr uint8_t LastPrintable = 0x7E;

}  // namespace

std::optional<KeyAction> TranslateKeyDown(int32_t keycode, int32_t scancode, uint16_t modifiers) {
  const bool alt = (modifiers & KMOD_ALT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  if (alt && (keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER)) {
    return KeyAction{KeyAction::Kind::ToggleFullScreen, 0};
  }
  for (const auto& [key, code] : CharacterKeys) {
    if (keycode == key) {
      return KeyAction{KeyAction::Kind::Character, code};
    }
  }
  for (const auto& [key, scan_code] : ScanCodeKeys) {
    if (keycode == key) {
      return KeyAction{KeyAction::Kind::ScanCode, scan_code};
    }
  }
  if (alt && scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return KeyAction{KeyAction::Kind::ScanCode, LetterScanCodes[scancode - SDL_SCANCODE_A]};
  }
  if (ctrl && keycode >= SDLK_a && keycode <= SDLK_z) {
    return KeyAction{KeyAction::Kind::Character, static_cast<uint8_t>(keycode - SDLK_a + 1)};
  }
  return std::nullopt;
}

std::string TranslateText(std::string_view utf8, uint16_t modifiers) {
  std::string codes;
  if ((modifiers & (KMOD_ALT | KMOD_CTRL)) != 0) {
    return codes;
  }
  for (const char c : utf8) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte >= FirstPrintable && byte <= LastPrintable) {
      codes += c;
    }
  }
  return codes;
}

}  // namespace platform
