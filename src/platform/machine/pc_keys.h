// SPDX-License-Identifier: MIT
// The PC keyboard's vocabulary: the character codes and scan codes its keys
// gave through the BIOS, which every backend translates its keys into.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screen/services.h"

namespace platform {

// One key as the BIOS gave it: a character code, or code 0 and a scan code.
struct PcKey {
  uint8_t code = 0;
  uint8_t scan = 0;

  friend bool operator==(const PcKey&, const PcKey&) = default;
};

// A key with a character code.
constexpr PcKey Character(uint8_t code) {
  return {code, 0};
}

// A key without one: only its scan code.
constexpr PcKey Extended(uint8_t scan) {
  return {0, scan};
}

// Keys the PC itself took: its keyboard handler acted on them, and they
// never reached the buffer.
enum class MachineKey { Pause, PrintScreen };

// Character codes (Escape, which the core reads, is in screen/services.h).
constexpr uint8_t Enter = 0x0D;
constexpr uint8_t Backspace = 0x08;
constexpr uint8_t Tab = 0x09;
// Ctrl+A .. Ctrl+Z give 1 .. 26.
constexpr uint8_t CtrlA = 0x01;

// Scan codes of keys without a character code.
constexpr uint8_t ScanCtrlAt = 0x03;
constexpr uint8_t ScanShiftTab = 0x0F;
constexpr uint8_t ScanHome = 0x47;
constexpr uint8_t ScanUp = 0x48;
constexpr uint8_t ScanPageUp = 0x49;
constexpr uint8_t ScanLeft = 0x4B;
constexpr uint8_t ScanRight = 0x4D;
constexpr uint8_t ScanEnd = 0x4F;
constexpr uint8_t ScanDown = 0x50;
constexpr uint8_t ScanPageDown = 0x51;
constexpr uint8_t ScanInsert = 0x52;
constexpr uint8_t ScanDelete = 0x53;
// Alt+1 .. Alt+9 give ScanAlt1 .. ScanAlt1 + 8, Alt+0 the code after them.
constexpr uint8_t ScanAlt1 = 0x78;
constexpr uint8_t ScanAlt0 = 0x81;

// The scan code of function key n, 1..12: F1..F10 in a row, F11 and F12 apart.
constexpr uint8_t ScanF(int n) {
  constexpr uint8_t ScanF1 = 0x3B;
  constexpr uint8_t ScanF11 = 0x85;
  return static_cast<uint8_t>(n <= 10 ? ScanF1 + (n - 1) : ScanF11 + (n - 11));
}

// Scan codes of the letter keys, A to Z, by position on the keyboard; Alt+letter gives them.
constexpr std::array<uint8_t, 26> LetterScanCodes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// The first character of UTF-8 text, which must not be empty. code_point is
// nothing for malformed bytes (an overlong form too), skipped a byte at a time
// (length 1); length is 0 while the text ends inside the character.
struct Utf8Character {
  std::optional<char32_t> code_point;
  size_t length = 0;
};
Utf8Character FirstUtf8Character(std::string_view utf8);

// Text beyond ASCII gives the byte of code page 437, the PC's character set:
// ASCII as it is, é 0x82; nothing for a character the code page lacks.
std::optional<uint8_t> CodePage437Byte(char32_t code_point);

// The character codes of complete UTF-8 text, as a window or a page hands it
// over: one for each printable character the code page has. Control
// characters and malformed bytes give nothing.
std::string CodePage437Text(std::string_view utf8);

}  // namespace platform
