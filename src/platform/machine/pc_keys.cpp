// SPDX-License-Identifier: MIT
#include "platform/machine/pc_keys.h"

#include <algorithm>

namespace platform {

namespace {

// The characters of code page 437 from 0x80 on, as Unicode code points.
constexpr std::array<char32_t, 128> CodePage437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

constexpr char32_t FirstPrintable = 0x20;
constexpr char32_t Delete = 0x7F;

}  // namespace

// The lead byte fixes the length and supplies the top bits; each continuation byte adds six more.
// C3 A9 starts with 3, then 3 << 6 | 0x29 gives 0xE9, length 2.
Utf8Character FirstUtf8Character(std::string_view utf8) {
  const auto lead = static_cast<uint8_t>(utf8[0]);
  if (lead < 0x80) {
    return {lead, 1};
  }
  size_t length = 0;
  char32_t code_point = 0;
  // C0 and C1 could only begin overlong forms, so they end in the malformed case, as do stray
  // continuation bytes 80..BF and leads above F4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07u;
  } else {
    return {std::nullopt, 1};
  }
  for (size_t at = 1; at < length; ++at) {
    // Reached only while the bytes so far fit, so length 0 means cut short, not wrong.
    if (at == utf8.size()) {
      return {std::nullopt, 0};
    }
    const auto byte = static_cast<uint8_t>(utf8[at]);
    // Skips the lead byte alone, so that the byte which broke the sequence is read again as a
    // possible start: C3 41 gives nothing, then A.
    if ((byte & 0xC0u) != 0x80u) {
      return {std::nullopt, 1};
    }
    code_point = (code_point << 6) | (byte & 0x3Fu);
  }
  // An overlong form (such as F0 80 80 80 for NUL) is malformed, not a character.
  constexpr char32_t Shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Indexed by length: E0 80 AF decodes to 0x2F, below the 0x800 that three bytes must reach.
  if (code_point < Shortest[length]) {
    return {std::nullopt, 1};
  }
  return {code_point, length};
}

std::optional<uint8_t> CodePage437Byte(char32_t code_point) {
  if (code_point < 0x80) {
    return static_cast<uint8_t>(code_point);
  }
  const auto* found = std::find(CodePage437High.begin(), CodePage437High.end(), code_point);
  if (found == CodePage437High.end()) {
    return std::nullopt;
  }
  // The table starts at code 0x80, so the position is the offset from there: 0x00E9 stands at
  // index 2 and gives 0x82.
  return static_cast<uint8_t>(0x80 + (found - CodePage437High.begin()));
}

std::string CodePage437Text(std::string_view utf8) {
  std::string codes;
  while (!utf8.empty()) {
    const auto [code_point, length] = FirstUtf8Character(utf8);
    // Text handed over whole that ends inside a character is malformed there.
    utf8.remove_prefix(std::max<size_t>(length, 1));
    // Control codes and Delete are dropped here because CodePage437Byte passes everything below
    // 0x80 through unchanged.
    if (!code_point || *code_point < FirstPrintable || *code_point == Delete) {
      continue;
    }
    // A valid character that the code page lacks is left out, with no substitute in its place.
    if (const auto byte = CodePage437Byte(*code_point)) {
      codes += static_cast<char>(*byte);
    }
  }
  return codes;
}

}  // namespace platform
