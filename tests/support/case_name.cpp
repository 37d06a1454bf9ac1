// SPDX-License-Identifier: MIT
#include "support/case_name.h"

#include <array>
#include <utility>

// Builds the name byte by byte, so "-1.5" becomes Minus1Point5. Different texts can share a name:
// "-" and "Minus" both give Minus.
std::string SpelledName(std::string_view text) {
  if (text.empty()) {
    return "Empty";
  }
  constexpr std::array<std::pair<char, std::string_view>, 10> Named = {{
      {' ', "Space"},
      {'\t', "Tab"},
      {'.', "Point"},
      {',', "Comma"},
      {'+', "Plus"},
      {'-', "Minus"},
      {'%', "Percent"},
      {'/', "Slash"},
      {'_', "Underscore"},
      {'\0', "Nul"},
  }};
  constexpr std::string_view HexDigits = "0123456789ABCDEF";
  std::string name;
  for (const char c : text) {
    // Unsigned, since a negative char would give a negative index into HexDigits below.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      name += c;
      continue;
    }
    bool named = false;
    for (const auto& [named_char, spelling] : Named) {
      if (c == named_char) {
        name += spelling;
        named = true;
      }
    }
    if (!named) {
      name += 'X';
      // High half first, always two digits: ':' (0x3A) becomes X3A.
      name += HexDigits[byte >> 4];
      name += HexDigits[byte & 15];
    }
  }
  // A name of digits alone would be taken for a case's index by ctest's discovery.
  if (name.find_first_not_of("0123456789") == std::string::npos) {
    name.insert(0, "Whole");
  }
  return name;
}
