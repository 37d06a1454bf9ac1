// How keys pressed in the window become the BIOS's key bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What one key press in the window does.
struct KeyAction {
  enum class Kind { Character, ScanCode, ToggleFullScreen };
  Kind kind = Kind::Character;
  uint8_t value = 0;  // the character code or the scan code

  bool operator==(const KeyAction&) const = default;
};

// A key press as SDL reports it (SDL_Keycode, SDL_Scancode and SDL_Keymod values).
// Nothing for keys that give no byte, such as a modifier alone, and nothing for
// printable keys without Ctrl or Alt: those arrive as text.
std::optional<KeyAction> TranslateKeyDown(int32_t keycode, int32_t scancode, uint16_t modifiers);

// The character codes of text typed into the window: its printable ASCII
// characters, none while Ctrl or Alt is held (TranslateKeyDown takes those keys).
std::string TranslateText(std::string_view utf8, uint16_t modifiers);

}  // namespace platform
