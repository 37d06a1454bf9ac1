#include "platform/web/browser_keys.h"

#include <array>
#include <utility>

namespace platform {

namespace {

constexpr std::array<std::pair<std::string_view, uint8_t>, 4> CharacterKeys = {{
    {"Escape", 0x1B},
    {"Enter", 0x0D},
    {"Backspace", 0x08},
    {"Tab", 0x09},
}};

// Keys without a character code and their PC scan codes.
constexpr std::array<std::pair<std::string_view, uint8_t>, 22> ScanCodeKeys = {{
    {"F1", 0x3B},      {"F2", 0x3C},        {"F3", 0x3D},        {"F4", 0x3E},
    {"F5", 0x3F},      {"F6", 0x40},        {"F7", 0x41},        {"F8", 0x42},
    {"F9", 0x43},      {"F10", 0x44},       {"F11", 0x85},       {"F12", 0x86},
    {"ArrowUp", 0x48}, {"ArrowDown", 0x50}, {"ArrowLeft", 0x4B}, {"ArrowRight", 0x4D},
    {"Home", 0x47},    {"End", 0x4F},       {"PageUp", 0x49},    {"PageDown", 0x51},
    {"Insert", 0x52},  {"Delete", 0x53},
}};

// PC scan codes of the letter keys, A to Z, by their place on the keyboard.
constexpr std::array<uint8_t, 26> LetterScanCodes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

constexpr char FirstPrintable = 0x20;
constexpr char LastPrintable = 0x7E;

// The letter of a "KeyA".."KeyZ" code as 0..25.
std::optional<uint8_t> LetterOfCode(std::string_view code) {
  if (code.size() != 4 || !code.starts_with("Key") || code[3] < 'A' || code[3] > 'Z') {
    return std::nullopt;
  }
  return static_cast<uint8_t>(code[3] - 'A');
}

// The letter of a one-letter key as 0..25, either case.
std::optional<uint8_t> LetterOfKey(std::string_view key) {
  if (key.size() != 1) {
    return std::nullopt;
  }
  const char c = key[0];
  if (c >= 'a' && c <= 'z') {
    return static_cast<uint8_t>(c - 'a');
  }
  if (c >= 'A' && c <= 'Z') {
    return static_cast<uint8_t>(c - 'A');
  }
  return std::nullopt;
}

}  // namespace

std::optional<KeyBytes> TranslateBrowserKey(std::string_view key, std::string_view code, bool ctrl,
                                            bool alt) {
  for (const auto& [name, value] : CharacterKeys) {
    if (key == name) {
      return KeyBytes{KeyBytes::Kind::Character, value};
    }
  }
  for (const auto& [name, scan_code] : ScanCodeKeys) {
    if (key == name) {
      return KeyBytes{KeyBytes::Kind::ScanCode, scan_code};
    }
  }
  if (alt) {
    // Alt changes the character on some layouts, so the key's place decides.
    if (const auto letter = LetterOfCode(code)) {
      return KeyBytes{KeyBytes::Kind::ScanCode, LetterScanCodes[*letter]};
    }
    return std::nullopt;
  }
  if (ctrl) {
    const auto letter = LetterOfKey(key) ? LetterOfKey(key) : LetterOfCode(code);
    if (letter) {
      return KeyBytes{KeyBytes::Kind::Character, static_cast<uint8_t>(*letter + 1)};
    }
    return std::nullopt;
  }
  if (key.size() == 1 && key[0] >= FirstPrintable && key[0] <= LastPrintable) {
    return KeyBytes{KeyBytes::Kind::Character, static_cast<uint8_t>(key[0])};
  }
  return std::nullopt;
}

}  // namespace platform
