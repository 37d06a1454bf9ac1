// How key presses on the page become the BIOS's key bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// What one key press gives the key buffer: a character code, or a key without
// one, read back as 0 and then its PC scan code.
struct KeyBytes {
  enum class Kind { Character, ScanCode };
  Kind kind = Kind::Character;
  uint8_t value = 0;

  bool operator==(const KeyBytes&) const = default;
};

// A keydown as the browser reports it: KeyboardEvent.key (the character or the
// key's name) and KeyboardEvent.code (the key's place on the keyboard, which
// Alt+letter goes by). Nothing for keys that give no byte: a modifier alone,
// dead keys, characters outside printable ASCII. Full screen (F11, Alt+Enter)
// is the page's and never arrives here.
std::optional<KeyBytes> TranslateBrowserKey(std::string_view key, std::string_view code, bool ctrl,
                                            bool alt);

}  // namespace platform
