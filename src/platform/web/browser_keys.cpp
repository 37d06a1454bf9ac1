// SPDX-License-Identifier: MIT
#include "platform/web/browser_keys.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace platform {

namespace {

constexpr std::array<std::pair<std::string_view, uint8_t>, 4> CharacterKeys = {{
    {"Escape", EscapeKey},
    {"Enter", Enter},
    {"Backspace", Backspace},
    {"Tab", Tab},
}};

// Keys without a character code.
constexpr std::array<std::pair<std::string_view, uint8_t>, 22> ScanCodeKeys = {{
    {"F1", ScanF(1)},          {"F2", ScanF(2)},           {"F3", ScanF(3)},
    {"F4", ScanF(4)},          {"F5", ScanF(5)},           {"F6", ScanF(6)},
    {"F7", ScanF(7)},          {"F8", ScanF(8)},           {"F9", ScanF(9)},
    {"F10", ScanF(10)},        {"F11", ScanF(11)},         {"F12", ScanF(12)},
    {"ArrowUp", ScanUp},       {"ArrowDown", ScanDown},    {"ArrowLeft", ScanLeft},
    {"ArrowRight", ScanRight}, {"Home", ScanHome},         {"End", ScanEnd},
    {"PageUp", ScanPageUp},    {"PageDown", ScanPageDown}, {"Insert", ScanInsert},
    {"Delete", ScanDelete},
}};

// The n of a code such as "KeyA".."KeyZ" (letters from 'A') or "Digit0".."Digit9".
std::optional<uint8_t> IndexInCode(std::string_view code, std::string_view prefix, char first,
                                   char last) {
  if (code.size() != prefix.size() + 1 || !code.starts_with(prefix)) {
    return std::nullopt;
  }
  const char c = code.back();
  if (c < first || c > last) {
    return std::nullopt;
  }
  return static_cast<uint8_t>(c - first);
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

// Alt goes by the key's place: the layout may put another character there.
std::optional<PcKey> AltKey(std::string_view code) {
  if (const auto letter = IndexInCode(code, "Key", 'A', 'Z')) {
    return Extended(LetterScanCodes[*letter]);
  }
  if (const auto digit = IndexInCode(code, "Digit", '0', '9')) {
    return Extended(*digit == 0 ? ScanAlt0 : static_cast<uint8_t>(ScanAlt1 + (*digit - 1)));
  }
  return std::nullopt;
}

}  // namespace

std::optional<PcKey> TranslateBrowserKey(std::string_view key, std::string_view code, bool ctrl,
                                         bool alt) {
  for (const auto& [name, value] : CharacterKeys) {
    if (key == name) {
      return Character(value);
    }
  }
  for (const auto& [name, scan] : ScanCodeKeys) {
    if (key == name) {
      return Extended(scan);
    }
  }
  if (alt) {
    return AltKey(code);
  }
  if (ctrl) {
    // The layout's letter, or the key's place where the layout has no Latin letters.
    auto letter = LetterOfKey(key);
    if (!letter) {
      letter = IndexInCode(code, "Key", 'A', 'Z');
    }
    if (letter) {
      return Character(static_cast<uint8_t>(CtrlA + *letter));
    }
    return std::nullopt;
  }
  // A key that types one character gives its code page byte; a key's name
  // ("Shift", "Dead") is longer.
  const bool one_character =
      std::count_if(key.begin(), key.end(), [](char c) { return (c & 0xC0) != 0x80; }) == 1;
  if (const std::string text = CodePage437Text(key); one_character && text.size() == 1) {
    return Character(static_cast<uint8_t>(text[0]));
  }
  return std::nullopt;
}

}  // namespace platform
