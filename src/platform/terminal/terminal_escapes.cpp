// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_escapes.h"

#include <array>
#include <charconv>

namespace platform {

// Writes numbers and cursor moves onto the end of the caller's string: 24 characters hold any
// int64_t, and cell (0, 0) becomes ESC[1;1H, as terminals count from 1.
void AppendNumber(int64_t value, std::string& out) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

void AppendMoveTo(int32_t row, int32_t column, std::string& out) {
  out += "\x1b[";
  AppendNumber(row + 1, out);
  out += ';';
  AppendNumber(column + 1, out);
  out += 'H';
}

}  // namespace platform
