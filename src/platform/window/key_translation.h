// SPDX-License-Identifier: MIT
// How keys pressed in the window become the BIOS's key bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine/pc_keys.h"

namespace platform {

// What one key press in the window does: a key for the buffer, a key the
// machine takes itself, or a toggle of full screen that never reaches either.
struct KeyAction {
  enum class Kind { Key, MachineKey, ToggleFullScreen };
  Kind kind = Kind::Key;
  PcKey key;
  MachineKey machine_key = MachineKey::Pause;

  bool operator==(const KeyAction&) const = default;
};

// A key press as SDL reports it (SDL_Keycode, SDL_Scancode and SDL_Keymod values).
// Nothing for keys that give no byte, such as a modifier alone, and nothing for
// printable keys without Ctrl or Alt: those arrive as text.
std::optional<KeyAction> TranslateKeyDown(int32_t keycode, int32_t scancode, uint16_t modifiers);

// A printable key without Ctrl or Alt as its character, for displays whose
// typed text never arrives as text: SDL 2.26 on Wayland hands text only to an
// input method, which a plain compositor session lacks. A letter is a capital
// with Shift or Caps Lock; other keys give their unshifted character.
std::optional<PcKey> TranslatePrintableKey(int32_t keycode, uint16_t modifiers);

// The character codes of text typed into the window, in code page 437 (é
// 0x82), none while Ctrl or Alt is held (TranslateKeyDown takes those keys).
std::string TranslateText(std::string_view utf8, uint16_t modifiers);

}  // namespace platform
